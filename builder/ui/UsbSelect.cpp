#include "builder/ui/UsbSelect.h"

#include "builder/image/UsbDestination.h"
#include "builder/ui/CheckBoxHeader.h"
#include "builder/ui/DeviceListener.h"
#include "builder/ui/ModalDialog.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString VolumeRoot(const DiskInfo& disk)
{
    for (const PartitionInfo& partition : disk.partitions)
        if (!partition.mountPoints.isEmpty())
            return partition.mountPoints.first();
    return {};
}

QCheckBox* BoxAt(const QTableWidget* table, int row)
{
    return qobject_cast<QCheckBox*>(table->cellWidget(row, 0));
}

} // namespace

UsbSelect::UsbSelect(QWidget* parent)
    : IScreen(parent)
    , m_table(new QTableWidget)
    , m_header(new CheckBoxHeader)
    , m_countLabel(new QLabel)
{
    setTitle(tr("Select the USB drive(s) for imaging"));
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(new QLabel(tr("Select the USB drive(s) to save the image to:")));
    m_table->setObjectName(QStringLiteral("UsbTable"));
    m_table->setFixedSize(880, 300);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setColumnCount(2);
    m_table->setHorizontalHeader(m_header);
    m_table->setHorizontalHeaderLabels({ tr("USB Device"), tr("Size") });
    m_header->setFixedHeight(40);
    m_header->setSectionResizeMode(0, QHeaderView::Stretch);
    m_header->setSectionResizeMode(1, QHeaderView::Fixed);
    m_header->resizeSection(1, 160);
    m_header->setSortIndicatorShown(false);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(50);
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_table);
    m_countLabel->setText(tr("Number of USBs selected: %1").arg(0));
    layout->addWidget(m_countLabel);
    layout->addStretch();
    setContentLayout(layout);
    setButtonsVisible(Back | Next);
    setButtonsEnabled(Next, false);

    m_listener = new DeviceListener(this);
    connect(m_header, &CheckBoxHeader::checkBoxClicked, this, &UsbSelect::onHeaderClicked);
    connect(m_listener, &DeviceListener::deviceUpdate, this, &UsbSelect::onDeviceUpdate);
    connect(this, &UsbSelect::selectionChanged, this, &UsbSelect::onSelectionChanged);
    connect(this, &IScreen::next, this, &UsbSelect::onNext);
    QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread())->installNativeEventFilter(m_listener);
}

UsbSelect::~UsbSelect()
{
    if (auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
        dispatcher->removeNativeEventFilter(m_listener);
}

QString UsbSelect::sizeText(qint64 bytes)
{
    static const char* const Units[] = { "B", "KB", "MB", "GB", "TB" };
    int unit = 0;
    while (bytes >= 1000 && unit < 4) {
        bytes /= 1000;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(bytes).arg(QLatin1String(Units[unit]));
}

void UsbSelect::refreshDevices()
{
    m_table->clearContents();
    m_table->setRowCount(0);
    for (const DiskInfo& disk : UsbDestination::availableDevices()) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        const QString root = VolumeRoot(disk);
        auto* box = new QCheckBox(QStringLiteral("%1  (%2, %3)").arg(root.left(2), disk.model, disk.serial));
        connect(box, &QCheckBox::toggled, this, &UsbSelect::selectionChanged);
        m_table->setCellWidget(row, 0, box);
        auto* size = new QTableWidgetItem(sizeText(disk.size));
        size->setData(Qt::UserRole, root);
        m_table->setItem(row, 1, size);
    }
}

QStringList UsbSelect::checkedDevices() const
{
    QStringList devices;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QCheckBox* box = BoxAt(m_table, row);
        const QString root = m_table->item(row, 1) ? m_table->item(row, 1)->data(Qt::UserRole).toString() : QString();
        if (box && box->isChecked() && !root.isEmpty())
            devices.append(root);
    }
    return devices;
}

void UsbSelect::restoreSelection(const QStringList& devices)
{
    for (const QString& device : devices) {
        for (int row = 0; row < m_table->rowCount(); ++row) {
            QCheckBox* box = BoxAt(m_table, row);
            if (box && !box->isChecked() && m_table->item(row, 1)->data(Qt::UserRole).toString() == device) {
                const QSignalBlocker blocker(box);
                box->setChecked(true);
            }
        }
    }
    emit selectionChanged();
}

void UsbSelect::onSelectionChanged()
{
    m_confirmed = false;
    m_selectedDevices = checkedDevices();
    const int rows = m_table->rowCount();
    const int state = m_selectedDevices.size() == rows ? 2 : m_selectedDevices.isEmpty() ? 0 : 1;
    if (state != m_header->checkState()) {
        m_header->setCheckState(state);
        m_header->viewport()->update();
    }
    m_countLabel->setText(tr("Number of USBs selected: %1").arg(m_selectedDevices.size()));
    setButtonsEnabled(Next, !m_selectedDevices.isEmpty());
}

void UsbSelect::onHeaderClicked()
{
    const int rows = m_table->rowCount();
    if (rows == 0)
        return;
    const bool tick = m_selectedDevices.size() < rows;
    for (int row = 0; row < rows; ++row) {
        if (QCheckBox* box = BoxAt(m_table, row)) {
            const QSignalBlocker blocker(box);
            box->setChecked(tick);
        }
    }
    emit selectionChanged();
}

void UsbSelect::onDeviceUpdate()
{
    const QStringList ticked = checkedDevices();
    refreshDevices();
    restoreSelection(ticked);
}

void UsbSelect::onNext()
{
    if (m_confirmed) {
        emit nextConfirmed();
        return;
    }
    if (m_selectedDevices.isEmpty())
        return;
    if (ModalDialog::showQuestion(this, tr("WARNING"),
                                  tr("All data on the selected USB device(s) will be overwritten.\n"
                                     "Do you want to continue?"))) {
        m_confirmed = true;
        emit nextConfirmed();
    } else {
        m_confirmed = false;
    }
}

void UsbSelect::leave(Options& options)
{
    if (options.DestinationType == DestinationType::UsbDrives)
        options.DestinationLocation = m_selectedDevices.join(QLatin1Char(','));
}

bool UsbSelect::enter(Options& options)
{
    if (options.DestinationType != DestinationType::UsbDrives)
        return false;
    refreshDevices();
    restoreSelection(options.DestinationLocation.split(QLatin1Char(','), Qt::SkipEmptyParts));
    return true;
}

bool UsbSelect::isRevisitable(const Options& options) const
{
    return options.DestinationType == DestinationType::UsbDrives;
}

bool UsbSelect::isIncomplete(const Options& options) const
{
    return options.DestinationType == DestinationType::UsbDrives && options.DestinationLocation.isEmpty();
}
