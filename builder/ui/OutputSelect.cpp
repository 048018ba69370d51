/*
 * Lets the operator pick ISO, USB or WIM as the medium and, for the two file kinds, a target path.
 * enter() loads the choice from the options, the card and browse handlers change it in m_mediaType
 * and m_path, and leave() writes it back. Next does not lead on directly: onNext() first checks
 * whether the file exists and emits nextConfirmed only when there is nothing to overwrite or the
 * operator agrees. For USB the location is left to a later screen.
 */
#include "builder/ui/OutputSelect.h"

#include "builder/ui/CardButton.h"
#include "builder/ui/FileSelect.h"
#include "builder/ui/ModalDialog.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

const QString WimExtension = QStringLiteral(".wim");
const QString IsoExtension = QStringLiteral(".iso");

bool IsFile(DestinationType type)
{
    return type == DestinationType::WimFile || type == DestinationType::IsoImage;
}

QString DefaultFile(const QString& extension)
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/corvane") + extension;
}

} // namespace

OutputSelect::OutputSelect(QWidget* parent)
    : IScreen(parent)
    , m_group(new QButtonGroup(this))
{
    setTitle(tr("Select the media type and output location"));
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(new QLabel(tr("Choose the media type for the image:")));
    m_isoCard
        = new CardButton(tr("ISO image file"), tr("Store the build image in the ISO image file format."), QString());
    m_usbCard = new CardButton(tr("Removable USB Device"),
                               tr("Copy the build image directly onto a removable USB device."), QString());
    m_wimCard = new CardButton(tr("Windows image file (WIM)"), tr("Store the build image in the WIM file format."),
                               QString());
    // The enum value is the button id, which lets card() find a card by type and
    // onSelectionChanged() cast the id back.
    m_group->addButton(m_isoCard, int(DestinationType::IsoImage));
    m_group->addButton(m_usbCard, int(DestinationType::UsbDrives));
    m_group->addButton(m_wimCard, int(DestinationType::WimFile));
    layout->addWidget(m_isoCard);
    layout->addWidget(m_usbCard);
    layout->addWidget(m_wimCard);
    layout->addSpacing(12);
    auto* location = new QVBoxLayout;
    location->setContentsMargins(0, 0, 0, 0);
    location->setSpacing(10);
    m_locationLabel = new QLabel(tr("Select the image file's destination:"));
    m_fileSelect = new FileSelect(tr("Select Destination"), QString());
    QSizePolicy policy = m_fileSelect->sizePolicy();
    // The selector keeps its space while hidden for USB, so the layout does not shift.
    // sizePolicy() returns a copy, hence the call that sets it again.
    policy.setRetainSizeWhenHidden(true);
    m_fileSelect->setSizePolicy(policy);
    location->addWidget(m_locationLabel);
    location->addWidget(m_fileSelect);
    layout->addLayout(location);
    layout->addStretch();
    setContentLayout(layout);
    setButtonsVisible(Back | Next);

    connect(m_group, &QButtonGroup::idClicked, this, &OutputSelect::onSelectionChanged);
    connect(m_fileSelect, &FileSelect::browse, this, &OutputSelect::onBrowse);
    connect(this, &IScreen::next, this, &OutputSelect::onNext);
}

CardButton* OutputSelect::card(DestinationType type) const
{
    return qobject_cast<CardButton*>(m_group->button(int(type)));
}

QString OutputSelect::withExtension(const QString& path, const QString& extension)
{
    if (path.isEmpty())
        return DefaultFile(extension);
    // Case is ignored, so "DISK.ISO" comes back unchanged for ".iso".
    if (path.endsWith(extension, Qt::CaseInsensitive))
        return path;
    // Only the file name's suffix: a dot in a folder's name is no suffix.
    const qsizetype nameStart = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
    // Without a separator nameStart is 0, and without a dot this is -1, so "disk" becomes
    // "disk.iso". "/out/disk.wim" becomes "/out/disk.iso", while in "/a.b/disk" the dot at 2 lies
    // before the name at 5 and the extension is appended.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot >= nameStart)
        return path.left(dot) + extension;
    return path + extension;
}

QString OutputSelect::extension() const
{
    return m_mediaType == DestinationType::WimFile ? WimExtension : IsoExtension;
}

bool OutputSelect::enter(Options& options)
{
    m_wimCard->setVisible(options.Mode == BuildMode::Advanced);
    m_mediaType = options.DestinationType;
    m_path = options.DestinationLocation;
    if (m_mediaType == DestinationType::None)
        m_mediaType = DestinationType::IsoImage;
    // Checking a card from code does not emit idClicked, so onSelectionChanged() does not run and
    // the label and selector must be set here.
    if (IsFile(m_mediaType)) {
        m_locationLabel->setText(tr("Select the image file's destination:"));
        card(m_mediaType)->setChecked(true);
    } else {
        m_locationLabel->setText(tr("Proceed to the next screen to select target USB Device(s)."));
        m_usbCard->setChecked(true);
        m_fileSelect->hide();
        return true;
    }
    m_fileSelect->show();
    if (!m_path.isEmpty()) {
        m_fileSelect->setPath(m_path);
    } else {
        m_fileSelect->setPath(DefaultFile(extension()));
        m_path = m_fileSelect->path();
    }
    setButtonsEnabled(Next, true);
    return true;
}

void OutputSelect::onSelectionChanged(int id)
{
    // An answer given for one file kind does not cover the other: after disk.iso the target is
    // disk.wim.
    m_confirmed = false;
    const DestinationType previous = m_mediaType;
    m_mediaType = DestinationType(id);
    // m_path holds either a USB location or a file path, so a switch to or from USB drops it.
    // Between ISO and WIM it stays, and onNext() adapts its extension.
    if ((previous == DestinationType::UsbDrives || m_mediaType == DestinationType::UsbDrives) && !m_path.isEmpty())
        m_path.clear();
    if (IsFile(m_mediaType)) {
        m_fileSelect->show();
        m_fileSelect->setPath(withExtension(m_fileSelect->path(), extension()));
        m_locationLabel->setText(tr("Select the image file's destination:"));
    } else {
        m_locationLabel->setText(tr("Proceed to the next screen to select target USB Device(s)."));
        m_fileSelect->hide();
    }
    setButtonsEnabled(Next, true);
}

void OutputSelect::onBrowse()
{
    QString filter;
    if (m_mediaType == DestinationType::WimFile)
        filter = tr("WIM files (*.wim)");
    else if (m_mediaType == DestinationType::IsoImage)
        filter = tr("ISO files (*.iso)");
    // The overwrite question is left to onNext(), which checks the name with its extension in
    // place; this dialog knows only the name as entered.
    const QString file
        = QFileDialog::getSaveFileName(this, tr("Select the image filename"), m_fileSelect->path(), filter, nullptr,
                                       QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return;
    m_fileSelect->setPath(file);
    m_path = file;
}

void OutputSelect::onNext()
{
    if (!m_confirmed && IsFile(m_mediaType)) {
        // This is the case after a switch from USB, when the selector still holds a path.
        if (m_path.isEmpty())
            m_path = m_fileSelect->path();
        const QString file = withExtension(m_path, extension());
        // A file that does not exist raises no question. The answer No returns without emitting
        // nextConfirmed.
        if (QFileInfo::exists(file)
            && !ModalDialog::showQuestion(this, tr("File Already Exists"),
                                          tr("A file with the same name already exists at the selected location.\n"
                                             "Do you want to overwrite it?"))) {
            m_confirmed = false;
            return;
        }
    }
    m_confirmed = true;
    emit nextConfirmed();
}

void OutputSelect::leave(Options& options)
{
    options.DestinationType = m_mediaType;
    if (IsFile(m_mediaType)) {
        options.DestinationLocation = withExtension(m_fileSelect->path(), extension());
        if (m_fileSelect->path() != options.DestinationLocation)
            m_fileSelect->setPath(options.DestinationLocation);
    } else {
        // For USB this is the location taken over in enter(), or empty after a switch, which
        // isIncomplete() then reports.
        options.DestinationLocation = m_path;
    }
}

bool OutputSelect::isIncomplete(const Options& options) const
{
    return options.DestinationLocation.isEmpty();
}
