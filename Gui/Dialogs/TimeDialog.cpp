#include "Gui/Dialogs/TimeDialog.h"

#include "Gui/Utils/Initialization.h"
#include "common/Platform/Windows/System.h"

#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimeZone>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

namespace {

struct ZoneEntry {
    QByteArray windowsId;
    QString name;
    QString toolTip;
    int offset = 0;
};

QTimeZone ZoneOf(const QByteArray& windowsId)
{
    const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(windowsId);
    // An empty IANA id would give Qt's UTC zone rather than an invalid one.
    return iana.isEmpty() ? QTimeZone() : QTimeZone(iana);
}

// Qt's own UTC zone is named "UTC", an id the Windows table knows only through its IANA
// aliases ("Etc/UTC"), so it maps to the Windows "UTC" zone here.
QByteArray WindowsIdOf(const QTimeZone& zone)
{
    const QByteArray id = QTimeZone::ianaIdToWindowsId(zone.id());
    if (id.isEmpty() && (zone.id() == "UTC" || zone.id() == QTimeZone::utc().id())) {
        return QByteArrayLiteral("UTC");
    }
    return id;
}

// The clock's text is English whatever the locale, as the platform's date setter reads it.
QDateTime ParseClock(const QString& text)
{
    return QLocale::c().toDateTime(text, TimeDialog::ClockFormat);
}

} // namespace

TimeDialog::TimeDialog(const QString& currentTime, QWidget* parent)
    : ModalDialog(parent)
{
    AddHeader(tr("Modify System Time"));
    PanelLayout()->addSpacing(10);
    PanelLayout()->addWidget(new QLabel(tr("Date and time:")));
    editor_ = new QDateTimeEdit;
    editor_->setLocale(QLocale::c());
    editor_->setDisplayFormat(ClockFormat);
    editor_->setCalendarPopup(false);
    editor_->setMaximumWidth(320);
    const QDateTime given = ParseClock(currentTime);
    if (given.isValid()) {
        editor_->setDateTime(given);
    }
    PanelLayout()->addWidget(editor_);
    PanelLayout()->addSpacing(10);
    PanelLayout()->addWidget(new QLabel(tr("Time zone:")));
    zones_ = Gui::Utils::CreateComboBox(tr("None/Invalid"));
    zones_->setMaximumWidth(320);
    PanelLayout()->addWidget(zones_);
    PanelLayout()->addSpacing(30);

    auto* frame = new QFrame;
    QHBoxLayout* buttons = Gui::Utils::CreateHBoxLayout(frame);
    buttons->addStretch();
    QPushButton* ok = Gui::Utils::CreatePushButton(tr("&OK"));
    QPushButton* cancel = Gui::Utils::CreateSecondaryButton(tr("&Cancel"));
    cancel->setObjectName("Secondary");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    PanelLayout()->addWidget(frame);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // "UTC" is listed even where no installed IANA id maps to it.
    std::set<QByteArray> windowsIds { QByteArrayLiteral("UTC") };
    for (const QByteArray& iana : QTimeZone::availableTimeZoneIds()) {
        const QByteArray id = QTimeZone::ianaIdToWindowsId(iana);
        if (!id.isEmpty()) {
            windowsIds.insert(id);
        }
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<ZoneEntry> entries;
    for (const QByteArray& id : windowsIds) {
        const QTimeZone zone = ZoneOf(id);
        if (!zone.isValid()) {
            continue;
        }
        const int offset = zone.offsetFromUtc(now);
        const QString name = QStringLiteral("%1 %2").arg(OffsetText(offset), QString::fromUtf8(id));
        entries.push_back({ id, name, name, offset });
    }
    std::sort(entries.begin(), entries.end(), [](const ZoneEntry& a, const ZoneEntry& b) {
        return std::tie(a.offset, a.windowsId) < std::tie(b.offset, b.windowsId);
    });
    for (const ZoneEntry& entry : entries) {
        zones_->addItem(entry.name, entry.windowsId);
        zones_->setItemData(zones_->count() - 1, entry.toolTip, Qt::ToolTipRole);
    }

    const QByteArray systemId = WindowsIdOf(Common::Platform::TimeZoneFromWindowsId());
    int selected = 0;
    if (!systemId.isEmpty() && zones_->count() > 0) {
        selected = std::max(0, zones_->findData(systemId));
    }
    if (zones_->count() > 0) {
        zones_->setCurrentIndex(selected);
    }
    currentZone_ = zones_->currentData().toByteArray();
    if (currentZone_.isEmpty()) {
        currentZone_ = systemId;
    }
    connect(zones_, &QComboBox::currentIndexChanged, this, &TimeDialog::OnZoneChanged);
}

QString TimeDialog::OffsetText(int seconds)
{
    const int absolute = std::abs(seconds);
    return QStringLiteral("(UTC %1%2:%3)")
        .arg(seconds < 0 ? "-" : "+")
        .arg(absolute / 3600)
        .arg((absolute % 3600) / 60, 2, 10, QChar('0'));
}

QString TimeDialog::DateTimeText() const
{
    return QLocale::c().toString(editor_->dateTime(), ClockFormat);
}

QString TimeDialog::TimeZoneId() const
{
    return zones_->currentIndex() < 0 ? QString() : QString::fromUtf8(zones_->currentData().toByteArray());
}

void TimeDialog::OnZoneChanged(int index)
{
    if (index < 0 || index >= zones_->count()) {
        return;
    }
    const QByteArray picked = zones_->itemData(index).toByteArray();
    if (picked.isEmpty() || picked == currentZone_) {
        return;
    }
    const QTimeZone from = ZoneOf(currentZone_);
    const QTimeZone to = ZoneOf(picked);
    if (!from.isValid() || !to.isValid()) {
        qCWarning(lcGui) << "Invalid timezone conversion from" << currentZone_ << "to" << picked;
        return;
    }
    const QDateTime shown = editor_->dateTime();
    const QDateTime converted = QDateTime(shown.date(), shown.time(), from).toTimeZone(to);
    if (!converted.isValid()) {
        qCDebug(lcGui) << "Invalid datetime conversion result for timezone change";
        return;
    }
    editor_->setDateTime(QDateTime(converted.date(), converted.time()));
    currentZone_ = picked;
}
