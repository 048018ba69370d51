#include "builder/package/EncryptedValues.h"
#include "builder/ui/Accordion.h"
#include "builder/ui/Button.h"
#include "builder/ui/Configuration.h"
#include "builder/ui/FileSelect.h"
#include "builder/ui/IconButton.h"
#include "builder/ui/MultiSelectComboBox.h"
#include "builder/ui/Slider.h"
#include "builder/ui/Status.h"

#include "PageTestSupport.h"
#include "WizardTestSupport.h"
#include "support/LogCapture.h"
#include "support/StandInPortal.h"
#include "support/TestCertificates.h"
#include "support/TestMachine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every kind of item, the couplings between them, and one of the other method.
const QByteArray Form = R"json([
 {"type":"text","name":"Server","variable":"URL","key":"url","validationPattern":"^https?://.+$"},
 {"type":"text","name":"User","variable":"USER","key":"user","required":true},
 {"type":"text","name":"Password","variable":"PASS","key":"pass","encrypted":true},
 {"type":"bool","name":"Check certificate","variable":"CERT","key":"cert","value":true},
 {"type":"button","name":"Test","variable":"TEST","action":"validateMcCredentials(URL, USER, PASS, CERT)"},
 {"type":"bool","name":"Use proxy","variable":"PROXY_ON","key":"proxy","action":"toggleEnabled(PROXY)"},
 {"type":"text","name":"Proxy","variable":"PROXY","key":"proxy-host"},
 {"type":"flag","name":"Verbose","variable":"VERBOSE","key":"verbose","value":true},
 {"type":"file","name":"Logo","variable":"LOGO","key":"logo","filter":"Images (*.png)"},
 {"type":"selection","name":"Standard","variable":"STD","key":"standard","value":"nist","choices":[
   {"name":"NIST","value":"nist"},{"name":"Custom","value":"custom","action":"toggleEnabled(PASSES)"}]},
 {"type":"slider","name":"Passes","variable":"PASSES","key":"passes","minimum":1,"maximum":7,"value":3,
  "enabled":false},
 {"type":"multiselection","name":"Reports","variable":"REPORTS","key":"reports","separator":";",
  "action":"toggleEnabled(FOLDER)","choices":[{"name":"PDF","value":"pdf"},{"name":"XML","value":"xml"}]},
 {"type":"text","name":"Report folder","variable":"FOLDER","key":"folder"},
 {"type":"accordion","name":"More","variable":"MORE","configuration":[
   {"type":"text","name":"Site","variable":"SITE","key":"site"}]},
 {"type":"group","name":"Mode","variable":"MODE","exclusive":true,"configuration":[
   {"type":"bool","name":"Fast","variable":"FAST","key":"fast"},
   {"type":"bool","name":"Thorough","variable":"THOROUGH","key":"thorough"},
   {"type":"bool","name":"Paranoid","variable":"PARANOID","key":"paranoid"}]},
 {"type":"text","name":"Simple only","variable":"SIMPLE","key":"simple-only","appearsOn":"simple","value":"kept"}
])json";

const QString ReEnter = QStringLiteral("\nRe-enter credentials and try again.");

bool Marked(const QWidget* editor)
{
    return editor->property("error").toBool();
}

const ConfigItem* InRecord(const QList<ConfigItem>& items, const QString& variable)
{
    for (const ConfigItem& item : items) {
        if (item.Variable == variable)
            return &item;
        if (const ConfigItem* child = InRecord(item.Children, variable))
            return child;
    }
    return nullptr;
}

class ConfigurationPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        options.Mode = BuildMode::Advanced;
        options.SelectedProductConfiguration = ItemsOf(Form);
        options.SelectedProductConfigurationFile = QStringLiteral("site.cfg");
        page.show();
        ASSERT_TRUE(page.enter(options));
    }
    template <class T = QWidget>
    T* Editor(const char* variable) const
    {
        return qobject_cast<T*>(page.findEditorByVariable(QString::fromLatin1(variable)));
    }
    bool Shown(const char* variable) const { return page.isRowShown(page.findEditorByVariable(variable)); }
    bool NextEnabled() const { return page.nextButton()->isEnabled(); }
    QString Write(const char* name, const QByteArray& text) const
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    }

    QTemporaryDir folder;
    Options options;
    Configuration page;
};

} // namespace

TEST_F(ConfigurationPage, RequiredTextGatesNextAndSaveAndIsMarkedOnceEdited)
{
    EXPECT_FALSE(page.requiredNote()->isHidden());
    EXPECT_FALSE(page.loadButton()->isHidden());
    EXPECT_FALSE(page.saveButton()->isHidden());
    EXPECT_FALSE(NextEnabled());
    EXPECT_FALSE(page.saveButton()->isEnabled());
    auto* user = Editor<QLineEdit>("USER");
    EXPECT_FALSE(Marked(user));
    user->setText("op");
    EXPECT_TRUE(NextEnabled());
    EXPECT_TRUE(page.saveButton()->isEnabled());
    user->clear();
    EXPECT_TRUE(Marked(user));
    EXPECT_FALSE(NextEnabled());

    // A text the pattern refuses has no value; the encrypted one is masked.
    auto* url = Editor<QLineEdit>("URL");
    EXPECT_EQ(url->toolTip(), "Validation pattern: '^https?://.+$'");
    url->setText("ftp://portal");
    EXPECT_EQ(Editor<QLineEdit>("PASS")->echoMode(), QLineEdit::Password);
    // The other method's item has no row.
    EXPECT_EQ(page.findEditorByVariable("SIMPLE"), nullptr);

    user->setText("op");
    page.leave(options);
    EXPECT_FALSE(InRecord(options.SelectedProductConfiguration, "URL")->hasValue());
    EXPECT_EQ(InRecord(options.SelectedProductConfiguration, "USER")->Value.toString(), "op");
    EXPECT_EQ(InRecord(options.SelectedProductConfiguration, "SIMPLE")->Value.toString(), "kept");
}

TEST_F(ConfigurationPage, ActionsCoupleTheRows)
{
    // A switch's target follows it.
    EXPECT_FALSE(Shown("PROXY"));
    EXPECT_FALSE(Editor("PROXY")->isEnabled());
    Editor<QCheckBox>("PROXY_ON")->setChecked(true);
    EXPECT_TRUE(Shown("PROXY"));
    EXPECT_TRUE(Editor("PROXY")->isEnabled());
    Editor<QCheckBox>("PROXY_ON")->setChecked(false);
    EXPECT_FALSE(Shown("PROXY"));

    // A choice's target: on with its choice, back off with another.
    auto* standard = Editor<QComboBox>("STD");
    EXPECT_EQ(standard->currentText(), "NIST");
    EXPECT_FALSE(Shown("PASSES"));
    standard->setCurrentIndex(standard->findData("custom"));
    EXPECT_TRUE(Shown("PASSES"));
    EXPECT_TRUE(Editor("PASSES")->isEnabled());
    standard->setCurrentIndex(standard->findData("nist"));
    EXPECT_FALSE(Shown("PASSES"));

    // A multiselection's own action: the first check on, the last uncheck off.
    auto* reports = Editor<MultiSelectComboBox>("REPORTS");
    EXPECT_FALSE(Shown("FOLDER"));
    reports->setCheckedIndices({ 0 });
    EXPECT_TRUE(Shown("FOLDER"));
    reports->setCheckedIndices({ 0, 1 });
    EXPECT_TRUE(Shown("FOLDER"));
    reports->setCheckedIndices({});
    EXPECT_FALSE(Shown("FOLDER"));
    reports->setCheckedIndices({ 1 });

    // The exclusive group starts on its first member; each change stores its value.
    auto* fast = Editor<QCheckBox>("FAST");
    auto* thorough = Editor<QCheckBox>("THOROUGH");
    EXPECT_TRUE(fast->isChecked());
    thorough->setChecked(true);
    EXPECT_FALSE(fast->isChecked());

    Editor<QLineEdit>("USER")->setText("op");
    page.leave(options);
    const QList<ConfigItem>& record = options.SelectedProductConfiguration;
    EXPECT_EQ(InRecord(record, "FAST")->Value, QVariant(false));
    EXPECT_EQ(InRecord(record, "THOROUGH")->Value, QVariant(true));
    EXPECT_EQ(InRecord(record, "REPORTS")->Value.toString(), "xml");
    EXPECT_TRUE(InRecord(record, "FOLDER")->Enabled);
    EXPECT_FALSE(InRecord(record, "PASSES")->Enabled);
    EXPECT_FALSE(InRecord(record, "PROXY")->Enabled);

    // Entered again, the form comes back from the record.
    ASSERT_TRUE(page.enter(options));
    EXPECT_TRUE(Editor<QCheckBox>("THOROUGH")->isChecked() || Editor<QCheckBox>("FAST")->isChecked());
    EXPECT_TRUE(Shown("FOLDER"));
    EXPECT_EQ(Editor<QLineEdit>("USER")->text(), "op");
}

TEST_F(ConfigurationPage, LoadFillsMasksAndKeepsUnknownKeysThatSaveWritesBack)
{
    const QString passphrase = secretValuePassphrase();
    const QString cfg = Write("site.cfg",
                              "# the site's options\r\n"
                              "url=https://portal.example\r\n"
                              "user=op\r\n"
                              "pass=<enc>"
                                  + encryptText(passphrase, "pw").toUtf8()
                                  + "\r\n"
                                    "proxy-host=<enc>"
                                  + encryptText(passphrase, "proxy:8080").toUtf8()
                                  + "\r\n"
                                    "standard=unmatched\r\n"
                                    "site=north\r\n"
                                    "unknown-key=7\r\n");
    LogCapture log;
    FileDialogAnswers answers({ { cfg }, { folder.filePath("saved.cfg") }, { folder.filePath("missing/saved.cfg") } });
    page.loadButton()->click();
    EXPECT_EQ(answers.titles.value(0), "Select configuration file");
    EXPECT_EQ(answers.filters.value(0), "site.cfg");
    EXPECT_EQ(Editor<QLineEdit>("USER")->text(), "op");
    EXPECT_EQ(Editor<QLineEdit>("PASS")->text(), "pw");
    // Stored encrypted: masked, though the item was not declared so.
    auto* proxy = Editor<QLineEdit>("PROXY");
    EXPECT_EQ(proxy->text(), "proxy:8080");
    EXPECT_EQ(proxy->echoMode(), QLineEdit::Password);
    // Its switch came on with it.
    EXPECT_TRUE(Editor<QCheckBox>("PROXY_ON")->isChecked());
    EXPECT_TRUE(Shown("PROXY"));
    EXPECT_EQ(Editor<QComboBox>("STD")->currentIndex(), -1);
    EXPECT_EQ(Editor<QLineEdit>("SITE")->text(), "north");
    EXPECT_EQ(log.Count("Extra config item found:"), 1);
    EXPECT_TRUE(log.Contains("Extra config item found: \"unknown-key\""));
    EXPECT_TRUE(NextEnabled());

    // Save: the enabled, visible items of the method with a value, then the unknown key.
    page.saveButton()->click();
    EXPECT_EQ(answers.titles.value(1), "Save configuration file");
    QFile saved(folder.filePath("saved.cfg"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(saved.readAll()).split("\r\n");
    // The cipher texts differ each time: they are read back instead.
    for (QString& line : lines) {
        const qsizetype mark = line.indexOf("=<enc>");
        if (mark < 0)
            continue;
        line = line.left(mark) + "=(" + decryptText(passphrase, line.mid(mark + 6)) + ')';
    }
    QFile golden(QStringLiteral(QM_SOURCE_DIR "/tests/builder/ui/configuration-saved.cfg"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_EQ(lines.join('\n'), QString::fromUtf8(golden.readAll()));

    // A file that cannot be written says so.
    {
        DialogAnswers message(DialogAnswers::Accept);
        page.saveButton()->click();
        ASSERT_TRUE(WaitFor([&] {
            return !message.seen.isEmpty();
        }));
        EXPECT_EQ(message.seen, QStringList { "Failure! | Unable to save configuration file" });
    }

    page.leave(options);
    EXPECT_TRUE(options.ConfigurationFileLoaded);
    ASSERT_EQ(options.SelectedProductConfiguration.last().Key, "unknown-key");
    EXPECT_EQ(options.SelectedProductConfiguration.last().Value.toString(), "7");
    EXPECT_EQ(InRecord(options.SelectedProductConfiguration, "STD")->Value.toString(), "unmatched");
    EXPECT_TRUE(InRecord(options.SelectedProductConfiguration, "PROXY")->Encrypted);
    // Leaving twice keeps one copy of the unknown key.
    ASSERT_TRUE(page.enter(options));
    page.leave(options);
    int unknown = 0;
    for (const ConfigItem& item : options.SelectedProductConfiguration)
        unknown += item.Key == "unknown-key";
    EXPECT_EQ(unknown, 1);
}

// A file the builder refuses is not loaded in part: the form stays as it was and the
// operator is told which file and why.
TEST_F(ConfigurationPage, ARefusedLoadSaysWhyAndTakesNothing)
{
    const QString cfg = Write("shared.cfg", "user=intruder\r\nsite=elsewhere\r\n");
    ASSERT_TRUE(QFile::setPermissions(cfg, QFile::permissions(cfg) | QFile::WriteOther));
    Editor<QLineEdit>("USER")->setText("op");
    FileDialogAnswers answers({ { cfg } });
    DialogAnswers message(DialogAnswers::Accept);
    page.loadButton()->click();
    ASSERT_TRUE(WaitFor([&] {
        return !message.seen.isEmpty();
    }));
    EXPECT_EQ(message.seen,
              QStringList { "Configuration File Refused | The configuration file " + cfg
                            + " cannot be loaded: the file may be written by other users." });
    EXPECT_EQ(Editor<QLineEdit>("USER")->text(), "op");
    EXPECT_EQ(Editor<QLineEdit>("SITE")->text(), "");
    page.leave(options);
    EXPECT_FALSE(options.ConfigurationFileLoaded);
}

TEST(ConfigurationPageShape, SkippedShownOrPassedByWhatTheProductHas)
{
    struct Case {
        const char* name;
        QByteArray items;
        QString file;
        bool shown;
        bool fileButtons;
        bool revisitable;
    };
    const QByteArray one = R"([{"type":"text","name":"A","variable":"A","key":"a"}])";
    const Case cases[] = {
        { "neither", {}, {}, false, false, false },
        { "items only", one, {}, true, false, true },
        { "a file only", {}, "site.cfg", true, true, false },
        { "both", one, "site.cfg", true, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configuration page;
        Options options;
        options.Mode = BuildMode::Simple;
        options.SelectedProductConfiguration = ItemsOf(c.items);
        options.SelectedProductConfigurationFile = c.file;
        EXPECT_EQ(page.enter(options), c.shown);
        EXPECT_EQ(!page.loadButton()->isHidden(), c.fileButtons);
        EXPECT_EQ(!page.saveButton()->isHidden(), c.fileButtons);
        EXPECT_EQ(page.isRevisitable(options), c.revisitable);
    }
}

TEST(ConfigurationPageShape, RequiredItemInADisabledSectionBlocksOnlyTheSummary)
{
    Configuration page;
    Options options;
    options.Mode = BuildMode::Advanced;
    options.SelectedProductConfiguration = ItemsOf(R"([
      {"type":"accordion","name":"Off","variable":"OFF","enabled":false,"configuration":[
        {"type":"text","name":"Needed","variable":"NEEDED","key":"needed","required":true,"enabled":false}]},
      {"type":"text","name":"Free","variable":"FREE","key":"free"}])");
    ASSERT_TRUE(page.enter(options));
    EXPECT_TRUE(page.nextButton()->isEnabled());
    EXPECT_FALSE(page.isRowShown(page.findEditorByVariable("OFF")));
    page.leave(options);
    EXPECT_TRUE(page.isIncomplete(options));
}

TEST(ConfigurationPageShape, ToggleVisibleShowsAndHidesAGroupWithItsState)
{
    Configuration page;
    Options options;
    options.Mode = BuildMode::Advanced;
    options.SelectedProductConfiguration = ItemsOf(R"json([
      {"type":"bool","name":"Extras","variable":"EXTRAS","key":"extras","action":"toggleVisible(BOX, NONE)"},
      {"type":"group","name":"Box","variable":"BOX","visible":false,"configuration":[
        {"type":"text","name":"Inside","variable":"INSIDE","key":"inside"}]}])json");
    ASSERT_TRUE(page.enter(options));
    QWidget* box = page.findEditorByVariable("BOX");
    EXPECT_FALSE(page.isRowShown(box));
    auto* extras = qobject_cast<QCheckBox*>(page.findEditorByVariable("EXTRAS"));
    extras->setChecked(true);
    EXPECT_TRUE(page.isRowShown(box));
    EXPECT_TRUE(page.itemOf(box)->Visible);
    EXPECT_TRUE(page.itemOf(box)->Enabled);
    extras->setChecked(false);
    EXPECT_FALSE(page.isRowShown(box));
    EXPECT_FALSE(page.itemOf(box)->Enabled);
    page.leave(options);
    // The record keeps the group hidden, so the options file leaves it out.
    EXPECT_FALSE(InRecord(options.SelectedProductConfiguration, "BOX")->Visible);
}

namespace {

class ConfigurationCredentials : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificates = new TestCertificates; }
    static void TearDownTestSuite()
    {
        delete certificates;
        certificates = nullptr;
    }
    void SetUp() override
    {
        QString error;
        portal = StandInPortal::StartTrusted(*certificates, machine.Path(QStringLiteral("trust")), error);
        ASSERT_TRUE(portal) << error.toStdString();
        options.Mode = BuildMode::Advanced;
        options.SelectedProductConfiguration = ItemsOf(Form);
        ASSERT_TRUE(page.enter(options));
        Field("URL")->setText(portal->HttpsUrl());
        Field("USER")->setText("op");
        Field("PASS")->setText("pw");
    }
    QLineEdit* Field(const char* variable) const
    {
        return qobject_cast<QLineEdit*>(page.findEditorByVariable(variable));
    }
    // The dialog the button ends in.
    QString Test()
    {
        DialogAnswers answers(DialogAnswers::Accept);
        auto* button = qobject_cast<Button*>(page.findEditorByVariable("TEST"));
        button->click();
        if (!WaitFor([&] {
                return !answers.seen.isEmpty();
            }))
            return QStringLiteral("no dialog");
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        return answers.seen.first();
    }

    inline static TestCertificates* certificates = nullptr;
    TestMachine machine;
    std::unique_ptr<StandInPortal> portal;
    Options options;
    Configuration page;
};

StandInPortal::Reply PortalReply(int status, const QByteArray& body)
{
    StandInPortal::Reply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = "text/plain";
    return reply;
}

} // namespace

TEST_F(ConfigurationCredentials, ButtonShowsThePortalsAnswer)
{
    const QString path = QStringLiteral("/rest-service/license/expirationdate/0");
    struct Case {
        const char* name;
        StandInPortal::Reply reply;
        QString shown;
    };
    const Case cases[] = {
        { "accepted", PortalReply(200, "2027-01-01"), "Validation Result | Success!" },
        { "not for this product", PortalReply(400, "MC_NO_ACCESS_FOR_THIS_PRODUCT"), "Validation Result | Success!" },
        { "refused", PortalReply(401, "no"), "Validation Result | Failure! Response code 401" + ReEnter },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal->Queue(path, c.reply);
        EXPECT_EQ(Test(), c.shown);
    }
    // Nothing listens there: no answer, so no status.
    Field("URL")->setText("https://127.0.0.1:1");
    EXPECT_EQ(Test(), "Validation Result | Failure!" + ReEnter);
    Field("URL")->clear();
    EXPECT_EQ(Test(), "Failure! | Missing one or more required field.");
}

TEST_F(ConfigurationCredentials, CertificateFlagOfTheFormDecidesOnASelfSignedPortal)
{
    portal->SetTls(StandInPortal::Tls::SelfSigned);
    portal->SetFixed(QStringLiteral("/rest-service/license/expirationdate/0"), PortalReply(200, {}));
    auto* check = qobject_cast<QCheckBox*>(page.findEditorByVariable("CERT"));
    ASSERT_TRUE(check->isChecked());
    EXPECT_EQ(Test(), "Validation Result | Failure!" + ReEnter);
    EXPECT_TRUE(portal->Requests().isEmpty());
    check->setChecked(false);
    EXPECT_EQ(Test(), "Validation Result | Success!");
    EXPECT_EQ(portal->Requests().size(), 1);
}
