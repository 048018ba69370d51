#include "builder/image/Options.h"
#include "builder/package/ConfigItem.h"
#include "builder/package/EncryptedValues.h"

#include "BuilderPackageTestSupport.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QList<ConfigItem> Parse(const QByteArray& json)
{
    QList<ConfigItem> items;
    ConfigItem::parseItems(QJsonDocument::fromJson(json).array(), items);
    EXPECT_FALSE(items.isEmpty()) << json.constData();
    return items;
}

using BuilderPackageTestSupport::Read;

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

ConfigItem Untyped(const QString& key, const QVariant& value)
{
    ConfigItem item;
    item.setKey(key);
    item.setValue(value);
    return item;
}

} // namespace

TEST(OptionsFile, WrittenBytes)
{
    struct Case {
        const char* name;
        QByteArray form;
        BuildMode mode;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "only the enabled, visible, non-flag items",
          R"([{"type":"text","key":"a","value":"x"},
              {"type":"text","key":"b","value":"y","enabled":false},
              {"type":"accordion","visible":false,"configuration":[{"type":"bool","key":"c","value":true}]},
              {"type":"flag","key":"d","value":true}])",
          BuildMode::Undetermined, "a=x\r\n" },
        { "items without values",
          R"([{"type":"bool","key":"k"},{"type":"text","key":"t"},{"type":"slider","key":"s","minimum":3},
              {"type":"file","key":"f"},{"type":"selection","key":"e"}])",
          BuildMode::Undetermined, "k=false\r\n" },
        { "switch texts",
          R"([{"type":"bool","key":"b1","value":"FALSE"},{"type":"bool","key":"b2","value":"0"},
              {"type":"bool","key":"b3","value":0},{"type":"bool","key":"b4","value":"yes"},
              {"type":"bool","key":"b5","value":2}])",
          BuildMode::Undetermined, "b1=false\r\nb2=false\r\nb3=false\r\nb4=true\r\nb5=true\r\n" },
        { "a file's name without its folder",
          R"([{"type":"file","key":"preferences","value":"C:\\Users\\me\\prefs.xml"},
              {"type":"file","key":"native","value":"/home/me/other.xml"}])",
          BuildMode::Undetermined, "preferences=prefs.xml\r\nnative=other.xml\r\n" },
        { "no key, no line",
          R"([{"type":"text","value":"x"},{"type":"bool","value":true},{"type":"slider","value":5}])",
          BuildMode::Undetermined, "" },
        { "sliders, choices and containers in form order",
          R"([{"type":"slider","key":"passes","value":10},
              {"type":"group","configuration":[{"type":"multiselection","key":"m","value":"a;b","separator":";"},
                  {"type":"accordion","configuration":[{"type":"selection","key":"s","value":"two"}]}]},
              {"type":"text","key":"language","value":"Grüße"},
              {"type":"button","key":"btn","value":"x"}])",
          BuildMode::Undetermined,
          "passes=10\r\nm=a;b\r\ns=two\r\nlanguage=Gr\xc3\xbc\xc3\x9f"
          "e\r\n" },
        { "advanced item with the advanced method", R"([{"type":"text","key":"a","value":"x","appearsOn":"advanced"}])",
          BuildMode::Advanced, "a=x\r\n" },
        { "advanced item with the simple method", R"([{"type":"text","key":"a","value":"x","appearsOn":"advanced"}])",
          BuildMode::Simple, "" },
        { "advanced item in a build", R"([{"type":"text","key":"a","value":"x","appearsOn":"advanced"}])",
          BuildMode::Undetermined, "" },
        { "a simple container left out with everything in it",
          R"([{"type":"group","appearsOn":"simple","configuration":[{"type":"text","key":"a","value":"x"}]}])",
          BuildMode::Advanced, "" },
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("qjv-options.cfg");
        ASSERT_TRUE(ConfigItem::saveConfiguration(path, Parse(c.form), c.mode)) << c.name;
        EXPECT_EQ(Read(path), c.bytes) << c.name;
    }
}

TEST(OptionsFile, SecretValuesAreWrittenEncrypted)
{
    QTemporaryDir dir;
    QList<ConfigItem> form = Parse(R"([{"type":"text","key":"corvane-password","value":"S3cret!","encrypted":true},
                                      {"type":"text","key":"empty-secret","encrypted":true}])");
    form.append(Untyped("share-password", "<enc>" + encryptText(secretValuePassphrase(), "from a file")));
    QStringList texts;
    for (int round = 0; round < 2; ++round) {
        const QString path = dir.filePath(QString("round%1.cfg").arg(round));
        ASSERT_TRUE(ConfigItem::saveConfiguration(path, form, BuildMode::Undetermined));
        const QList<QByteArray> lines = Read(path).split('\n');
        ASSERT_EQ(lines.size(), 3);
        ASSERT_TRUE(lines.at(0).startsWith("corvane-password=<enc>"));
        ASSERT_TRUE(lines.at(0).endsWith('\r'));
        ASSERT_TRUE(lines.at(1).startsWith("share-password=<enc>"));
        const QByteArray body = lines.at(0).mid(int(strlen("corvane-password=<enc>"))).chopped(1);
        const QByteArray sealed = QByteArray::fromBase64(body, QByteArray::AbortOnBase64DecodingErrors);
        EXPECT_EQ(sealed.size(), 16 + 16);
        texts << QString::fromLatin1(body);

        const QList<ConfigItem> loaded = ConfigItem::loadConfiguration(path);
        ASSERT_EQ(loaded.size(), 2);
        EXPECT_EQ(loaded.at(0).Value.toString(), "S3cret!");
        EXPECT_TRUE(loaded.at(0).Encrypted);
        EXPECT_EQ(loaded.at(1).Value.toString(), "from a file");
        EXPECT_TRUE(loaded.at(1).Encrypted);
    }
    EXPECT_NE(texts.at(0), texts.at(1));
}

TEST(OptionsFile, LinesReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("qjv-options.cfg");
    Write(path,
          "a=1\r\nb = 2\n   c=3\n\t# indented comment\n#x=1\nno equals sign\n\n"
          "d\t=\t4\ne=f=g\n=no key\nh=\n  spaced   out  value = x  y \n"
          "damaged=<enc>AAAA\nunset=unset\n");
    struct Row {
        const char* key;
        const char* value;
        bool encrypted;
    };
    const Row rows[] = {
        { "a", "1", false },     { "b ", " 2", false },
        { "c", "3", false },     { "d ", " 4", false },
        { "e", "f=g", false },   { "", "no key", false },
        { "h", "", false },      { "spaced out value ", " x y", false },
        { "damaged", "", true }, { "unset", "unset", false },
    };
    const QList<ConfigItem> items = ConfigItem::loadConfiguration(path);
    ASSERT_EQ(items.size(), int(std::size(rows)));
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items.at(i).Key, rows[i].key) << i;
        EXPECT_EQ(items.at(i).Value.toString(), rows[i].value) << i;
        EXPECT_EQ(items.at(i).Encrypted, rows[i].encrypted) << i;
        EXPECT_EQ(items.at(i).type(), ConfigItemType::None);
        EXPECT_EQ(items.at(i).Variable, "");
    }
    EXPECT_TRUE(ConfigItem::loadConfiguration(dir.filePath("missing.cfg")).isEmpty());
    EXPECT_TRUE(ConfigItem::loadConfiguration(dir.path()).isEmpty());
}

TEST(OptionsFile, LoadedFileMergedByKeyAndWrittenBack)
{
    QTemporaryDir dir;
    const QString loaded = dir.filePath("loaded.cfg");
    Write(loaded, "corvane-url=https://first\r\nname = value\r\ncorvane-url=https://second\r\n");
    Options options;
    options.SelectedProductConfiguration = Parse(R"([{"type":"text","key":"corvane-url","enabled":false}])");
    options.mergeConfigItems(ConfigItem::loadConfiguration(loaded), false);
    ASSERT_EQ(options.SelectedProductConfiguration.size(), 2);
    EXPECT_EQ(options.SelectedProductConfiguration.at(0).Value.toString(), "https://second");

    const QString saved = dir.filePath("saved.cfg");
    ASSERT_TRUE(ConfigItem::saveConfiguration(saved, options.SelectedProductConfiguration, BuildMode::Undetermined));
    EXPECT_EQ(Read(saved), "corvane-url=https://second\r\nname = value\r\n");
}

TEST(OptionsFile, LinesThatWouldAddOptionsAreRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("qjv-options.cfg");
    const QByteArray previous = "corvane-username=admin\r\n";
    struct Case {
        const char* name;
        ConfigItem item;
        // The value, which the log must not show.
        const char* hidden;
    };
    const Case cases[] = {
        { "CR LF in a value", Untyped("corvane-username", "x\r\nconsole=1"), "console=1" },
        { "LF in a value", Untyped("corvane-username", "x\nconsole=1"), "console=1" },
        { "NUL in a value", Untyped("corvane-username", QString("x") + QChar(0) + "secret"), "secret" },
        { "LF in a key", Untyped("console=1\ncorvane-username", "hidden value"), "hidden value" },
        { "= in a key", Untyped("console=1", "hidden value"), "hidden value" },
    };
    for (const Case& c : cases) {
        Write(path, previous);
        QList<ConfigItem> form = Parse(R"([{"type":"text","key":"corvane-url","value":"https://portal"}])");
        form.append(c.item);
        LogCapture log;
        EXPECT_FALSE(ConfigItem::saveConfiguration(path, form, BuildMode::Undetermined)) << c.name;
        EXPECT_EQ(Read(path), previous) << c.name;
        EXPECT_EQ(log.Count("breaks its line"), 1) << c.name;
        for (const QString& message : log.Messages())
            EXPECT_FALSE(message.contains(c.hidden)) << message.toStdString();
    }
    // A secret's line breaks stay inside its encrypted form: it is written and reads back whole.
    ConfigItem secret = Untyped("corvane-password", "p\r\nconsole=1");
    secret.setType(ConfigItemType::Text);
    secret.Encrypted = true;
    Write(path, previous);
    EXPECT_TRUE(ConfigItem::saveConfiguration(path, { secret }, BuildMode::Undetermined));
    EXPECT_EQ(ConfigItem::loadConfiguration(path).at(0).Value.toString(), "p\r\nconsole=1");

    EXPECT_FALSE(ConfigItem::saveConfiguration(dir.filePath("no/such/folder/x.cfg"), {}, BuildMode::Undetermined));
}
