/*
 * Checks how a JSON manifest becomes a ToolInfo, or is refused with a log line. Short inline
 * manifests cover validity, defaults and field types through Package::parseManifest, and the word
 * parsers for architectures and sources are also called directly. The last test takes the manifest
 * from the builder's resources all the way: it parses it, fills in the form, saves the options
 * file and has the separate reader program load that file.
 */
#include "builder/package/Package.h"

#include "common/Options/OptionNames.h"

#include "support/LogCapture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An unreadable file gives an empty array, just like an empty file; the search for expected lines
// then fails and reports it.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The log line tells how far a refused manifest got: the text is not complete JSON, its top level
// is not an object, or it is an object whose fields do not pass. Accepted manifests have nullptr
// as their line, and their log is not checked.
TEST(ProductManifest, ValidityAndItsLogLine)
{
    struct Case {
        const char* name;
        QByteArray json;
        bool valid;
        const char* logged;
    };
    // Field checks are strict about form. The architecture may be in any letter case but is not
    // trimmed. A start item may neither climb with ".." nor name a drive. The options file must be
    // a bare file name; "D:x.cfg" has no slash, yet still names a drive and is refused. The
    // doubled backslashes in the raw strings are JSON escapes, so the parser sees C:\q\q.
    const Case cases[] = {
        { "complete", R"({"name":"n","startItem":"/q/q","architecture":"amd64"})", true, nullptr },
        { "arm64 in any case", R"({"name":"n","startItem":"/q/q","architecture":"ArM64"})", true, nullptr },
        { "x64 is no architecture", R"({"name":"n","startItem":"/q/q","architecture":"x64"})", false,
          "Does not appear to be a valid manifest file" },
        { "a blank is not trimmed", R"({"name":"n","startItem":"/q/q","architecture":" amd64"})", false,
          "Does not appear to be a valid manifest file" },
        { "no start item", R"({"name":"n","architecture":"amd64"})", false,
          "Does not appear to be a valid manifest file" },
        { "name of another type", R"({"name":7,"startItem":"/q/q","architecture":"amd64"})", false,
          "Does not appear to be a valid manifest file" },
        { "top level array", R"([{"name":"n"}])", false, "Invalid manifest file format" },
        { "truncated", R"({"name":"n","startItem":)", false, "An error occurred while parsing the manifest file" },
        { "start item climbing out", R"({"name":"n","startItem":"/q/../../x","architecture":"amd64"})", false,
          "Does not appear to be a valid manifest file" },
        { "start item on a drive", R"({"name":"n","startItem":"C:\\q\\q","architecture":"amd64"})", false,
          "Does not appear to be a valid manifest file" },
        { "options file with a folder",
          R"({"name":"n","startItem":"/q/q","architecture":"amd64","configurationFile":"sub/x.cfg"})", false,
          "Does not appear to be a valid manifest file" },
        { "options file climbing out",
          R"({"name":"n","startItem":"/q/q","architecture":"amd64","configurationFile":".."})", false,
          "Does not appear to be a valid manifest file" },
        { "options file on a drive",
          R"({"name":"n","startItem":"/q/q","architecture":"amd64","configurationFile":"D:x.cfg"})", false,
          "Does not appear to be a valid manifest file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // A new object for each case, so no field carries over from an earlier manifest.
        ToolInfo info;
        EXPECT_EQ(Package::parseManifest(QString::fromUtf8(c.json), info), c.valid);
        if (c.logged) {
            EXPECT_TRUE(log.Contains(QLatin1String(c.logged))) << log.Messages().join('\n').toStdString();
        }
    }
}

TEST(ProductManifest, FieldsAndTheirDefaults)
{
    ToolInfo info;
    ASSERT_TRUE(Package::parseManifest(R"({"name":"n","startItem":"/q/q","architecture":"amd64"})", info));
    EXPECT_TRUE(info.AllowWifi);
    EXPECT_FALSE(info.AllowPreferencesImport);
    EXPECT_TRUE(info.Configuration.isEmpty());
    // Without an allowedSources field Adk is allowed; in the full manifest below a list is given
    // that leaves Adk out, and it is refused.
    EXPECT_TRUE(info.isSourceAllowed(SourceType::Adk));

    LogCapture log;
    ToolInfo full;
    ASSERT_TRUE(Package::parseManifest(
        R"({"name":"n","description":"d","volumeLabel":"V","startItem":"/q/q","startItemArgs":["--a","b"],
            "architecture":"AMD64","configurationFile":"qjv-options.cfg","featurePacks":"WinPE-WMI",
            "fontDirectories":["fonts"],"allowWifi":"false","allowPreferencesImport":true,
            "includeCameraStack":true,"allowedSources":["WinRE","wim","usb"],
            "configuration":[{"type":"text","key":"k","variable":"V"}]})",
        full));
    // The manifest gives featurePacks as a single string, which is taken as a list of one.
    EXPECT_EQ(full.FeaturePacks, QStringList { "WinPE-WMI" });
    EXPECT_EQ(full.StartItemArgs, (QStringList { "--a", "b" }));
    EXPECT_EQ(full.Architecture, Architecture::Amd64);
    // A word is no boolean: the default stays.
    EXPECT_TRUE(full.AllowWifi);
    EXPECT_TRUE(full.AllowPreferencesImport);
    EXPECT_TRUE(full.IncludeCameraStack);
    // The known words keep their order. The unknown "usb" is left out with a log line and does not
    // make the manifest invalid.
    EXPECT_EQ(full.AllowedSources, (QList<SourceType> { SourceType::RecoveryEnvironment, SourceType::WimFile }));
    EXPECT_TRUE(log.Contains("Unrecognized source type in manifest allowedSources: \"usb\""))
        << log.Messages().join('\n').toStdString();
    EXPECT_FALSE(full.isSourceAllowed(SourceType::Adk));
    EXPECT_TRUE(full.isSourceAllowed(SourceType::WimFile));
    // The ASSERT guards the index on the next line.
    ASSERT_EQ(full.Configuration.size(), 1);
    EXPECT_EQ(full.Configuration[0].Key, "k");
}

TEST(ProductManifest, WordParsers)
{
    // "x86_64" is accepted as a word for Amd64, unlike "x64", which the validity test above
    // expects to be refused.
    EXPECT_EQ(parseArchitecture("x86_64"), Architecture::Amd64);
    EXPECT_EQ(parseArchitecture("Arm64"), Architecture::Arm64);
    EXPECT_EQ(parseArchitecture(""), Architecture::None);
    EXPECT_EQ(parseSourceType("PE"), SourceType::Adk);
    EXPECT_EQ(parseSourceType("winpe"), SourceType::Adk);
    EXPECT_EQ(parseSourceType("Re"), SourceType::RecoveryEnvironment);
    EXPECT_EQ(parseSourceType("WIM"), SourceType::WimFile);
    // Letter case does not matter for source words, but blanks do: the trailing one makes this
    // word unknown.
    EXPECT_EQ(parseSourceType("wim "), SourceType::None);
}

TEST(ProductManifest, TheShippedFormWritesAnOptionsFileTheEraserReads)
{
    using namespace Common::OptionNames;
    // Reads the manifest from the source tree, so a change to that file is tested here along with
    // the code.
    QFile file(QStringLiteral(QM_SOURCE_DIR "/builder/resources/manifest.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ToolInfo info;
    ASSERT_TRUE(Package::parseManifest(QString::fromUtf8(file.readAll()), info));
    EXPECT_EQ(info.Name, "quillmere");
    EXPECT_EQ(info.StartItem, "/quillmere/quillmere");
    EXPECT_EQ(info.ConfigurationFile, "qjv-options.cfg");
    // Stands in for what a user types, by option key. Items with other keys keep their values from
    // the manifest, which is what the check of the written lines at the end relies on.
    const QHash<QString, QString> typed { { CorvaneUrl, "https://portal.example" },
                                          { CorvaneUsername, "operator" },
                                          { CorvanePassword, "S3cret" } };
    bool button = false;
    // Taken by reference because setValue must change the form that is saved below. Only the top
    // level is walked, so an input or button moved into a group would not be found here.
    for (ConfigItem& item : info.Configuration) {
        if (typed.contains(item.Key))
            item.setValue(typed.value(item.Key));
        // Joined with the earlier result, so that items after the button cannot reset the flag.
        button = button || item.Action.Name == QLatin1String(ConfigItemAction::ValidateMcCredentials);
    }
    EXPECT_TRUE(button);

    QTemporaryDir dir;
    // The manifest supplies the name; being a bare file name, it stays inside the temporary
    // folder.
    const QString path = dir.filePath(info.ConfigurationFile);
    ASSERT_TRUE(ConfigItem::saveConfiguration(path, info.Configuration, BuildMode::Undetermined));
    QProcess reader;
    // The reader prints text options; "loaded" says the eraser took every line, the others too.
    reader.start(ERASER_OPTIONS_READER, { path, CorvaneUrl, CorvaneUsername, CorvanePassword });
    ASSERT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(reader.readAllStandardOutput(),
              QByteArray("loaded\n") + CorvaneUrl + "=https://portal.example\n" + CorvaneUsername + "=operator\n"
                  + CorvanePassword + "=S3cret\n");
    // The reader does not print these three options, so they are looked up in the file itself.
    // Matching up to the line end checks the whole value: "=nist" followed by more characters
    // would not pass.
    const QString written = QString::fromUtf8(FileBytes(path));
    for (const QString& line :
         { QLatin1String(Console) + "=false\r\n", QLatin1String(CorvaneValidateRemoteCertificate) + "=true\r\n",
           QLatin1String(ErasureStandard) + "=nist\r\n" })
        EXPECT_TRUE(written.contains(line)) << written.toStdString();
}
