#include "builder/ui/WifiProfile.h"

#include "builder/services/WlanServices.h"
#include "builder/ui/ChosenProduct.h"
#include "builder/ui/ComboBoxDelegate.h"
#include "builder/ui/IconButton.h"
#include "builder/ui/SvgImages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace {

Q_LOGGING_CATEGORY(lcBuilderWifiPage, "builder.wifipage")

constexpr int FieldWidth = 300;

struct Entry {
    const char* text;
    qint32 value;
};

const Entry AuthenticationEntries[] = {
    { QT_TRANSLATE_NOOP("WifiProfile", "Open"), 1 },     { QT_TRANSLATE_NOOP("WifiProfile", "OWE"), 2 },
    { QT_TRANSLATE_NOOP("WifiProfile", "WPA2"), 6 },     { QT_TRANSLATE_NOOP("WifiProfile", "WPA2-PSK"), 7 },
    { QT_TRANSLATE_NOOP("WifiProfile", "WEP"), 3 },      { QT_TRANSLATE_NOOP("WifiProfile", "WPA"), 4 },
    { QT_TRANSLATE_NOOP("WifiProfile", "WPA-PSK"), 5 },  { QT_TRANSLATE_NOOP("WifiProfile", "WPA3"), 8 },
    { QT_TRANSLATE_NOOP("WifiProfile", "WPA3-ENT"), 9 }, { QT_TRANSLATE_NOOP("WifiProfile", "WPA3-SAE"), 10 },
};

const Entry EncryptionEntries[] = {
    { QT_TRANSLATE_NOOP("WifiProfile", "None"), 9 },         { QT_TRANSLATE_NOOP("WifiProfile", "BIP CMAC-256"), 2 },
    { QT_TRANSLATE_NOOP("WifiProfile", "BIP GMAC-128"), 3 }, { QT_TRANSLATE_NOOP("WifiProfile", "BIP GMAC-256"), 4 },
    { QT_TRANSLATE_NOOP("WifiProfile", "CCMP/AES"), 5 },     { QT_TRANSLATE_NOOP("WifiProfile", "CCMP-256"), 6 },
    { QT_TRANSLATE_NOOP("WifiProfile", "GCMP"), 7 },         { QT_TRANSLATE_NOOP("WifiProfile", "GCMP-256"), 8 },
    { QT_TRANSLATE_NOOP("WifiProfile", "RSN"), 10 },         { QT_TRANSLATE_NOOP("WifiProfile", "TKIP"), 11 },
    { QT_TRANSLATE_NOOP("WifiProfile", "WEP"), 12 },         { QT_TRANSLATE_NOOP("WifiProfile", "WEP-40"), 13 },
};

constexpr qint32 OpenAuthentication = qint32(WifiAuthentication::Open);
constexpr qint32 SharedAuthentication = qint32(WifiAuthentication::Shared);
constexpr qint32 NoEncryption = qint32(WifiEncryption::None);
constexpr qint32 WepEncryption = qint32(WifiEncryption::Wep);

// The weakest signal (dBm) of levels 4, 3, 2 and 1; anything weaker is level 0.
constexpr qint32 LevelThresholds[] = { -54, -62, -70, -80 };

// Shown behind the name of every network that needs a key.
const QString LockSuffix = QStringLiteral(" \U0001F512");

QComboBox* MakeCombo(const QString& placeholder)
{
    auto* combo = new QComboBox;
    combo->setFixedWidth(FieldWidth);
    combo->setPlaceholderText(placeholder);
    return combo;
}

} // namespace

WifiProfile::WifiProfile(QWidget* parent)
    : IScreen(parent)
    , m_content(new QWidget)
    , m_form(new QFormLayout)
    , m_networks(MakeCombo(tr("Select a wireless network...")))
    , m_refresh(new IconButton(QStringLiteral(":/Images/Icon/refresh.svg"), tr("Refresh")))
    , m_ssid(new QLineEdit)
    , m_password(new QLineEdit)
    , m_authentication(MakeCombo(tr("- No Selection -")))
    , m_encryption(MakeCombo(tr("- No Selection -")))
    , m_enable(new QCheckBox(tr("Enable wireless configuration")))
    , m_firstScan(new QTimer(this))
{
    setTitle(tr("Configure Wi-Fi"));
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(20);
    auto* description = new QLabel(tr("Select your Wi-Fi connection from the drop down below, or choose to manually "
                                      "enter custom network details"));
    description->setWordWrap(true);
    content->addWidget(description);
    content->addLayout(m_form);
    content->addStretch();
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    setContentLayout(layout);

    m_networks->setItemDelegate(new ComboBoxDelegate(m_networks));
    m_refresh->setToolTip(tr("Refresh available networks"));
    m_ssid->setFixedWidth(FieldWidth);
    m_password->setFixedWidth(FieldWidth);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->installEventFilter(this);
    for (const Entry& entry : AuthenticationEntries)
        m_authentication->addItem(tr(entry.text), entry.value);
    for (const Entry& entry : EncryptionEntries)
        m_encryption->addItem(tr(entry.text), entry.value);

    auto* selected = new QHBoxLayout;
    selected->setContentsMargins(0, 0, 0, 0);
    selected->addWidget(m_networks);
    selected->addWidget(m_refresh);
    selected->addStretch();
    m_form->addRow(tr("Selected Network:"), selected);
    m_form->addRow(tr("SSID:"), m_ssid);
    m_form->addRow(tr("Password:"), m_password);
    m_form->addRow(tr("Authentication:"), m_authentication);
    m_form->addRow(tr("Encryption:"), m_encryption);

    connect(m_networks, &QComboBox::currentIndexChanged, this, &WifiProfile::onComboBoxSelectionChanged);
    connect(m_refresh, &QPushButton::clicked, this, &WifiProfile::onRefresh);
    connect(m_ssid, &QLineEdit::textChanged, this, &WifiProfile::updateState);
    connect(m_password, &QLineEdit::textChanged, this, &WifiProfile::updateState);
    connect(m_authentication, &QComboBox::currentIndexChanged, this, &WifiProfile::updateState);
    connect(m_encryption, &QComboBox::currentIndexChanged, this, &WifiProfile::updateState);
    connect(m_enable, &QCheckBox::toggled, this, &WifiProfile::onEnableToggled);
    connect(this, &WifiProfile::discovered, this, &WifiProfile::onScanFinished);

    m_enable->setChecked(true);
    m_enable->setToolTip(tr("Allows for the connection details of either the currently connected network "
                            "(default),\nor any manually entered network information, to be passed along to the "
                            "build image"));
    insertFooterWidget(m_enable);
    setButtonsVisible(Back | Next);
    setButtonsEnabled(Next, true);

    for (int level = 0; level < int(m_signalIcons.size()); ++level) {
        const QString svg = readSvgResource(QStringLiteral(":/Images/Icon/wifi-signal%1.svg").arg(level));
        QIcon& icon = m_signalIcons[size_t(level)];
        icon.addPixmap(renderSvg(svg), QIcon::Normal);
        // Readable on the highlighted row of the open list.
        icon.addPixmap(renderSvg(svg,
                                 { { QStringLiteral("#0D1BB5"), QStringLiteral("#FFFFFF") },
                                   { QStringLiteral("#D0CECE"), QStringLiteral("#7681DA") } }),
                       QIcon::Selected);
    }
    clearFields();

    m_firstScan->setSingleShot(true);
    m_firstScan->setInterval(3000);
    connect(m_firstScan, &QTimer::timeout, this, &WifiProfile::startScan);
    m_firstScan->start();
}

WifiProfile::~WifiProfile()
{
    // A window closed during a refresh gives the cursor back.
    if (m_refreshing)
        QApplication::restoreOverrideCursor();
}

void WifiProfile::setScanTiming(std::chrono::milliseconds firstScan, std::chrono::milliseconds connectedWait,
                                std::chrono::milliseconds idleWait)
{
    m_connectedWait = connectedWait;
    m_idleWait = idleWait;
    m_firstScan->setInterval(int(firstScan.count()));
    if (m_firstScan->isActive())
        m_firstScan->start();
}

QIcon WifiProfile::signalIcon(qint32 signalStrength) const
{
    int level = 4;
    for (qint32 threshold : LevelThresholds) {
        if (signalStrength >= threshold)
            break;
        --level;
    }
    return m_signalIcons[size_t(level)];
}

void WifiProfile::startScan()
{
    // The page may be gone when the scan ends; only the interface thread reads the guard.
    QPointer<WifiProfile> page(this);
    const auto connectedWait = m_connectedWait;
    const auto idleWait = m_idleWait;
    QThreadPool::globalInstance()->start([page, connectedWait, idleWait] {
        const QList<WifiDetails> found = scanWifiNetworks(connectedWait, idleWait);
        QMetaObject::invokeMethod(
            qApp,
            [page, found] {
                if (page)
                    emit page->discovered(found);
            },
            Qt::QueuedConnection);
    });
}

void WifiProfile::onRefresh()
{
    clearFields();
    m_refresh->setEnabled(false);
    if (!m_refreshing)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    m_refreshing = true;
    startScan();
}

void WifiProfile::onScanFinished(const QList<WifiDetails>& info)
{
    m_refresh->setEnabled(true);
    // Only a refresh set the cursor; the first scan leaves it alone.
    if (m_refreshing) {
        QApplication::restoreOverrideCursor();
        m_refreshing = false;
    }
    onInfoAvailable(info);
}

void WifiProfile::onInfoAvailable(QList<WifiDetails> info)
{
    std::stable_sort(info.begin(), info.end(), [](const WifiDetails& a, const WifiDetails& b) {
        return a.SignalStrength > b.SignalStrength;
    });
    m_networks->clear();
    for (const WifiDetails& network : info) {
        QString text = network.SSID;
        if (network.Authentication != WifiAuthentication::Open)
            text += LockSuffix;
        m_networks->addItem(signalIcon(network.SignalStrength), text, QVariant::fromValue(network));
        if (network.IsCurrentConnection)
            m_networks->setCurrentIndex(m_networks->count() - 1);
    }
    m_networks->addItem(tr("Manual network configuration"));
    updateState();
}

bool WifiProfile::currentHasRecord() const
{
    return m_networks->currentData().metaType() == QMetaType::fromType<WifiDetails>();
}

void WifiProfile::selectByData(QComboBox* combo, qint32 value)
{
    combo->setCurrentIndex(combo->findData(value));
}

void WifiProfile::clearFields()
{
    const QSignalBlocker ssid(m_ssid);
    const QSignalBlocker password(m_password);
    const QSignalBlocker authentication(m_authentication);
    const QSignalBlocker encryption(m_encryption);
    m_ssid->clear();
    m_password->clear();
    m_authentication->setCurrentIndex(-1);
    m_encryption->setCurrentIndex(-1);
    m_form->setRowVisible(m_ssid, false);
    m_form->setRowVisible(m_password, false);
    m_form->setRowVisible(m_authentication, false);
    m_form->setRowVisible(m_encryption, false);
}

void WifiProfile::onComboBoxSelectionChanged(int)
{
    {
        const QSignalBlocker ssid(m_ssid);
        const QSignalBlocker password(m_password);
        const QSignalBlocker authentication(m_authentication);
        const QSignalBlocker encryption(m_encryption);
        clearFields();
        if (currentHasRecord()) {
            const WifiDetails network = m_networks->currentData().value<WifiDetails>();
            m_ssid->setText(network.SSID);
            m_password->setText(network.Password);
            selectByData(m_authentication, qint32(network.Authentication));
            selectByData(m_encryption, qint32(network.Encryption));
            m_form->setRowVisible(m_ssid, m_ssid->text().isEmpty());
            m_form->setRowVisible(m_password, m_password->text().isEmpty());
            m_form->setRowVisible(m_authentication, m_authentication->currentIndex() < 0);
            m_form->setRowVisible(m_encryption, m_encryption->currentIndex() < 0);
        } else {
            m_form->setRowVisible(m_ssid, true);
            m_form->setRowVisible(m_authentication, true);
        }
    }
    updateState();
}

void WifiProfile::updateState()
{
    setButtonsEnabled(Next, true);
    const bool hasRecord = currentHasRecord();
    const bool ssidEmpty = m_ssid->text().isEmpty();
    const bool authenticationChosen = m_authentication->currentIndex() >= 0;
    bool encryptionChosen = m_encryption->currentIndex() >= 0;
    const qint32 authentication = authenticationChosen ? m_authentication->currentData().toInt() : 0;
    if (ssidEmpty && m_password->text().isEmpty() && !authenticationChosen && !encryptionChosen)
        return;

    const QSignalBlocker password(m_password);
    const QSignalBlocker encryption(m_encryption);
    const auto noPassword = [this] {
        m_form->setRowVisible(m_password, false);
        m_password->clear();
    };
    if (hasRecord) {
        if (authentication == OpenAuthentication)
            noPassword();
    } else {
        if (authentication != m_lastAuthentication) {
            m_lastAuthentication = authentication;
            m_encryption->setCurrentIndex(-1);
            encryptionChosen = false;
        }
        if (authentication == OpenAuthentication) {
            selectByData(m_encryption, NoEncryption);
            m_form->setRowVisible(m_encryption, false);
            encryptionChosen = true;
            noPassword();
        } else if (authentication == SharedAuthentication) {
            selectByData(m_encryption, WepEncryption);
            m_form->setRowVisible(m_encryption, false);
            encryptionChosen = true;
            m_form->setRowVisible(m_password, true);
        } else if (authentication != 0) {
            m_form->setRowVisible(m_password, true);
            m_form->setRowVisible(m_encryption, true);
        }
    }
    // Every method but Open needs its key here, OWE included.
    setButtonsEnabled(Next,
                      !ssidEmpty && authenticationChosen && encryptionChosen
                          && (!m_password->text().isEmpty() || authentication == OpenAuthentication));
}

void WifiProfile::onEnableToggled(bool enable)
{
    if (enable)
        updateState();
    else
        setButtonsEnabled(Next, true);
    m_content->setEnabled(enable);
}

bool WifiProfile::eventFilter(QObject* watched, QEvent* event)
{
    // The key shows only while it is typed.
    if (watched == m_password) {
        if (event->type() == QEvent::FocusIn)
            m_password->setEchoMode(QLineEdit::Normal);
        else if (event->type() == QEvent::FocusOut)
            m_password->setEchoMode(QLineEdit::Password);
    }
    return IScreen::eventFilter(watched, event);
}

bool WifiProfile::enter(Options& options)
{
    if (options.SourceType == SourceType::Adk) {
        m_enable->setChecked(false);
        return false;
    }
    m_enable->setChecked(true);
    const std::optional<ToolInfo> product = chosenProduct(options);
    if (product && !product->AllowWifi) {
        m_enable->setChecked(false);
        return false;
    }
    return options.Mode != BuildMode::Simple;
}

void WifiProfile::leave(Options& options)
{
    options.Wifi = WifiDetails();
    options.IncludeWifi = m_enable->isChecked();
    if (!options.IncludeWifi) {
        qCDebug(lcBuilderWifiPage) << "Wifi inclusion was disabled, skipping wifi profile export";
        return;
    }
    if (currentHasRecord())
        options.Wifi = m_networks->currentData().value<WifiDetails>();
    if (!options.Wifi.isValid()) {
        options.Wifi.SSID = m_ssid->text();
        options.Wifi.Password = m_password->text();
        options.Wifi.Authentication
            = WifiAuthentication(m_authentication->currentIndex() >= 0 ? m_authentication->currentData().toInt() : 0);
        options.Wifi.Encryption
            = WifiEncryption(m_encryption->currentIndex() >= 0 ? m_encryption->currentData().toInt() : 0);
    }
    qCDebug(lcBuilderWifiPage) << "exporting wifi profile:" << options.Wifi;
}

bool WifiProfile::isRevisitable(const Options& options) const
{
    if (options.SourceType == SourceType::Adk || options.Mode == BuildMode::Simple)
        return false;
    const std::optional<ToolInfo> product = chosenProduct(options);
    return !(product && !product->AllowWifi);
}
