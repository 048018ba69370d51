#include "builder/ui/IconButton.h"
#include "builder/ui/WifiProfile.h"
#include "builder/ui/Button.h"

#include "PageTestSupport.h"
#include "WizardTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestMachine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QJsonObject>
#include <QThreadPool>
#include <QFocusEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString Key = QStringLiteral("k3y-in-clear");
const QString StoredKey = QStringLiteral("st0red-k3y");

QJsonObject Net(const QString& ssid, int quality, int auth, int cipher)
{
    return QJsonObject { { "ssid", ssid }, { "signal", quality }, { "auth", auth }, { "cipher", cipher } };
}

// One radio connected to "Home", whose profile is stored with its key; quality q is
// q / 100 * 50 - 100 dBm.
QByteArray Air()
{
    const QJsonObject interface {
        { "guid", "{11111111-1111-1111-1111-111111111111}" }, { "name", "Wi-Fi" }, { "description", "Wi-Fi" },
        {
            "connection", "Home"
        }
    };
    const QJsonObject state {
        { "interfaces", QJsonArray { interface } },
        { "networks",
          QJsonArray { Net("Cafe", 33, 1, 0), Net("Home", 70, 7, 4), Net("Lab", 100, 9, 4), Net("Old", 55, 2, 1),
                       Net("Guest", 86, 10, 4) } },
        { "profiles",
          QJsonArray {
              QJsonObject { { "name", "Home" },
                            { "ssid", "Home" },
                            { "xml",
                              QStringLiteral("<WLANProfile><name>Home</name><SSIDConfig><SSID><name>Home</name></SSID>"
                                             "</SSIDConfig><MSM><security><sharedKey><keyType>passPhrase</keyType>"
                                             "<protected>false</protected><keyMaterial>%1</keyMaterial></sharedKey>"
                                             "</security></MSM></WLANProfile>")
                                  .arg(StoredKey) } } } },
    };
    return QJsonDocument(state).toJson();
}

QStringList ShownRows(const WifiProfile& page)
{
    QStringList rows;
    const QList<QWidget*> fields { page.ssidField(), page.passwordField(), page.authenticationCombo(),
                                   page.encryptionCombo() };
    const QStringList names { "ssid", "password", "authentication", "encryption" };
    for (int i = 0; i < fields.size(); ++i)
        if (page.formLayout()->isRowVisible(fields[i]))
            rows << names[i];
    return rows;
}

void Choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
}

class WifiPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        page.setScanTiming(24h, 0ms, 0ms);
        options.Mode = BuildMode::Advanced;
        options.SourceType = SourceType::RecoveryEnvironment;
    }
    bool NextEnabled() const { return page.nextButton()->isEnabled(); }
    // The manual item, as an empty scan leaves it alone.
    void Manual()
    {
        page.onInfoAvailable({});
        Choose(page.networkCombo(), "Manual network configuration");
    }

    TestMachine machine;
    Options options;
    WifiProfile page;
};

} // namespace

TEST_F(WifiPage, ScanOfTheStandInSortsBySignalAndTakesTheConnectionsStoredKey)
{
    ASSERT_TRUE(machine.WriteFile("wlan.json", Air()));
    page.show();
    page.refreshButton()->click();
    EXPECT_FALSE(page.refreshButton()->isEnabled());
    ASSERT_TRUE(WaitFor([&] {
        return page.networkCombo()->count() > 0;
    }));
    EXPECT_TRUE(page.refreshButton()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    struct Row {
        QString text;
        qint32 strength;
    };
    const QList<Row> rows { { "Lab 🔒", -50 }, { "Guest 🔒", -57 }, { "Home 🔒", -65 },
                            { "Old 🔒", -73 }, { "Cafe", -84 },    { "Manual network configuration", 0 } };
    QComboBox* combo = page.networkCombo();
    ASSERT_EQ(combo->count(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(combo->itemText(i), rows[i].text);
        if (i + 1 == rows.size()) {
            EXPECT_TRUE(combo->itemIcon(i).isNull());
            EXPECT_FALSE(combo->itemData(i).isValid());
            continue;
        }
        EXPECT_EQ(combo->itemData(i).value<WifiDetails>().SignalStrength, rows[i].strength);
        EXPECT_EQ(combo->itemIcon(i).pixmap(20).toImage(), page.signalIcon(rows[i].strength).pixmap(20).toImage());
    }
    // Each level its own picture: -50 and -57 differ, -65 and -73 too.
    EXPECT_NE(page.signalIcon(-50).pixmap(20).toImage(), page.signalIcon(-57).pixmap(20).toImage());
    EXPECT_NE(page.signalIcon(-65).pixmap(20).toImage(), page.signalIcon(-73).pixmap(20).toImage());
    EXPECT_EQ(page.signalIcon(-54).pixmap(20).toImage(), page.signalIcon(-50).pixmap(20).toImage());
    EXPECT_EQ(page.signalIcon(-80).pixmap(20).toImage(), page.signalIcon(-71).pixmap(20).toImage());
    EXPECT_NE(page.signalIcon(-81).pixmap(20).toImage(), page.signalIcon(-80).pixmap(20).toImage());

    // The connection is chosen complete with its stored key: nothing is asked for.
    EXPECT_EQ(combo->currentText(), "Home 🔒");
    EXPECT_TRUE(ShownRows(page).isEmpty());
    EXPECT_EQ(page.passwordField()->text(), StoredKey);
    EXPECT_TRUE(NextEnabled());
    {
        LogCapture log;
        page.leave(options);
        EXPECT_TRUE(options.IncludeWifi);
        EXPECT_EQ(options.Wifi.SSID, "Home");
        EXPECT_EQ(options.Wifi.Password, StoredKey);
        EXPECT_EQ(options.Wifi.ProfileName, "Home");
        EXPECT_EQ(options.Wifi.Authentication, WifiAuthentication::Wpa2Psk);
        EXPECT_EQ(options.Wifi.Encryption, WifiEncryption::Ccmp);
        EXPECT_TRUE(options.Wifi.IsCurrentConnection);
        EXPECT_TRUE(log.Contains("exporting wifi profile:"));
        EXPECT_TRUE(log.Contains("(masked)"));
        EXPECT_FALSE(log.Contains(StoredKey));
    }

    // An open network needs nothing more.
    Choose(combo, "Cafe");
    EXPECT_TRUE(ShownRows(page).isEmpty());
    EXPECT_TRUE(NextEnabled());
    // A network without a stored profile asks for its key, OWE too; the key shows only while
    // it is edited.
    for (const QString& keyless : { QStringLiteral("Guest 🔒"), QStringLiteral("Lab 🔒") }) {
        SCOPED_TRACE(keyless.toStdString());
        Choose(combo, keyless);
        EXPECT_EQ(ShownRows(page), QStringList { "password" });
        EXPECT_TRUE(page.passwordField()->text().isEmpty());
        EXPECT_FALSE(NextEnabled());
    }
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(page.passwordField(), &focusOut);
    EXPECT_EQ(page.passwordField()->echoMode(), QLineEdit::Password);
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(page.passwordField(), &focusIn);
    EXPECT_EQ(page.passwordField()->echoMode(), QLineEdit::Normal);
    page.passwordField()->setText(Key);
    EXPECT_TRUE(NextEnabled());
    QApplication::sendEvent(page.passwordField(), &focusOut);
    EXPECT_EQ(page.passwordField()->echoMode(), QLineEdit::Password);

    LogCapture log;
    page.leave(options);
    EXPECT_EQ(options.Wifi.SSID, "Lab");
    EXPECT_EQ(options.Wifi.Password, Key);
    EXPECT_EQ(options.Wifi.Authentication, WifiAuthentication::Wpa3Sae);
    EXPECT_FALSE(options.Wifi.IsCurrentConnection);
    EXPECT_TRUE(log.Contains("(masked)"));
    EXPECT_FALSE(log.Contains(Key));

    // Back on the connection its stored key is there again, whatever was typed meanwhile.
    Choose(combo, "Home 🔒");
    EXPECT_EQ(page.passwordField()->text(), StoredKey);
    EXPECT_TRUE(ShownRows(page).isEmpty());
}

TEST_F(WifiPage, NothingFoundLeavesTheManualItemAndNextFree)
{
    ASSERT_TRUE(machine.WriteFile("wlan.json", R"({"interfaces":[],"networks":[]})"));
    page.refreshButton()->click();
    ASSERT_TRUE(WaitFor([&] {
        return page.refreshButton()->isEnabled();
    }));
    EXPECT_EQ(page.networkCombo()->count(), 1);
    EXPECT_EQ(page.networkCombo()->currentIndex(), -1);
    EXPECT_TRUE(NextEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The first scan starts by itself, with neither the cursor nor the button touched.
    WifiProfile first;
    first.setScanTiming(1ms, 0ms, 0ms);
    ASSERT_TRUE(WaitFor([&] {
        return first.networkCombo()->count() == 1;
    }));
    EXPECT_TRUE(first.refreshButton()->isEnabled());
}

TEST_F(WifiPage, ManualEntryAsksForWhatTheMethodNeeds)
{
    Manual();
    EXPECT_EQ(ShownRows(page), (QStringList { "ssid", "authentication" }));
    EXPECT_TRUE(NextEnabled());
    page.ssidField()->setText("Net");
    EXPECT_FALSE(NextEnabled());

    // Open: no encryption to choose, no key.
    Choose(page.authenticationCombo(), "Open");
    EXPECT_EQ(page.encryptionCombo()->currentText(), "None");
    EXPECT_EQ(ShownRows(page), (QStringList { "ssid", "authentication" }));
    EXPECT_TRUE(NextEnabled());

    // WEP picks its encryption and wants the key.
    Choose(page.authenticationCombo(), "WEP");
    EXPECT_EQ(page.encryptionCombo()->currentText(), "WEP");
    EXPECT_EQ(ShownRows(page), (QStringList { "ssid", "password", "authentication" }));
    EXPECT_FALSE(NextEnabled());

    Choose(page.authenticationCombo(), "WPA2-PSK");
    EXPECT_EQ(page.encryptionCombo()->currentIndex(), -1);
    EXPECT_EQ(ShownRows(page), (QStringList { "ssid", "password", "authentication", "encryption" }));
    Choose(page.encryptionCombo(), "CCMP/AES");
    page.passwordField()->setText(Key);
    EXPECT_TRUE(NextEnabled());
    // Another method forgets the encryption chosen for the last one.
    Choose(page.authenticationCombo(), "WPA3-SAE");
    EXPECT_EQ(page.encryptionCombo()->currentIndex(), -1);
    EXPECT_FALSE(NextEnabled());
    Choose(page.encryptionCombo(), "GCMP-256");
    EXPECT_TRUE(NextEnabled());

    LogCapture log;
    page.leave(options);
    EXPECT_EQ(options.Wifi.SSID, "Net");
    EXPECT_EQ(options.Wifi.Authentication, WifiAuthentication::Wpa3Sae);
    EXPECT_EQ(options.Wifi.Encryption, WifiEncryption::Gcmp256);
    EXPECT_EQ(options.Wifi.Password, Key);
    EXPECT_FALSE(log.Contains(Key));
}

TEST_F(WifiPage, UncheckedBoxFreesNextAndCommitsNoNetwork)
{
    Manual();
    page.ssidField()->setText("Net");
    ASSERT_FALSE(NextEnabled());
    page.enableBox()->setChecked(false);
    EXPECT_TRUE(NextEnabled());
    EXPECT_FALSE(page.contentWidget()->isEnabled());
    LogCapture log;
    options.Wifi.SSID = "earlier";
    page.leave(options);
    EXPECT_FALSE(options.IncludeWifi);
    EXPECT_TRUE(options.Wifi.SSID.isEmpty());
    EXPECT_TRUE(log.Contains("Wifi inclusion was disabled, skipping wifi profile export"));
    page.enableBox()->setChecked(true);
    EXPECT_TRUE(page.contentWidget()->isEnabled());
    EXPECT_FALSE(NextEnabled());
}

TEST_F(WifiPage, SkippedPagesCommitByWhyTheyWereSkipped)
{
    struct Case {
        const char* name;
        SourceType source;
        BuildMode mode;
        QByteArray members;
        bool shown;
        bool included;
    };
    const Case cases[] = {
        { "advanced", SourceType::RecoveryEnvironment, BuildMode::Advanced, {}, true, true },
        { "the kit", SourceType::Adk, BuildMode::Advanced, {}, false, false },
        { "the kit, Simple", SourceType::Adk, BuildMode::Simple, {}, false, false },
        { "no Wi-Fi for the product", SourceType::WimFile, BuildMode::Advanced, R"("allowWifi":false)", false, false },
        { "Simple", SourceType::RecoveryEnvironment, BuildMode::Simple, {}, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.SourceType = c.source;
        options.Mode = c.mode;
        options.Architecture = Architecture::Amd64;
        options.ProductIndex = 0;
        options.ProductPackage = OneProduct(c.members);
        EXPECT_EQ(page.enter(options), c.shown);
        EXPECT_EQ(page.isRevisitable(options), c.shown);
        page.leave(options);
        EXPECT_EQ(options.IncludeWifi, c.included);
    }
}

TEST(WifiPageLifetime, PageClosedDuringARefreshGivesTheCursorBackAndTheScanEndsQuietly)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile("wlan.json", Air()));
    auto page = std::make_unique<WifiProfile>();
    // The interface is connected: its scan takes this long, and the page is gone before.
    page->setScanTiming(24h, 300ms, 0ms);
    page->refreshButton()->click();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    page.reset();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
}
