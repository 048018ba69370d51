#include "builder/CommandLineParser.h"
#include "builder/image/WimSource.h"

#include "builder/image/HostArchitecture.h"
#include "builder/image/OptionTexts.h"
#include "builder/image/Options.h"

#include "support/ProductPackages.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One amd64 product whose form has three keyed items, one Wi-Fi-less arm64 product that
// takes WIM files only.
Package TwoProducts()
{
    return Package::fromBytes(ZipOf({
        { "a\\manifest.json",
          ManifestJson("A", "amd64",
                       R"("configuration":[{"type":"text","variable":"URL","key":"corvane-url"},
                          {"type":"text","variable":"USER","key":"corvane-username"},
                          {"type":"text","variable":"NOTE","key":"note"}])") },
        { "b/manifest.json", ManifestJson("B", "arm64", R"("allowWifi":false,"allowedSources":["wim"])") },
    }));
}

struct Parsed {
    ParseResult result;
    Options options;
    QString help;
};

Parsed Parse(QStringList arguments, const Package& package = TwoProducts())
{
    arguments.prepend(QStringLiteral("stavenholt"));
    Parsed parsed;
    parsed.options.ProductPackage = package;
    CommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Corvane Stavenholt"));
    parsed.result = parser.parse(arguments, parsed.options);
    parsed.help = parser.helpText();
    return parsed;
}

QString Message(const Parsed& parsed)
{
    return parsed.result.message.value_or(QStringLiteral("<none>"));
}

const char* MissingArchitecture
    = "One of the option flags (\"-a\" / \"--architecture\") have been set but no value was provided.";

} // namespace

TEST(CommandLineParser, NoArgumentIsTheWizard)
{
    const Parsed parsed = Parse({});
    EXPECT_EQ(parsed.result.status, ParseStatus::Continue);
    EXPECT_FALSE(parsed.options.ConsoleMode);
    EXPECT_TRUE(parsed.options.Command.isEmpty());
}

#define CommandsHint " (the first word names the command: list, create, embed, extract or restore)"

TEST(CommandLineParser, RefusedCommandLinesAndTheirMessages)
{
    struct Case {
        QStringList arguments;
        const char* message;
    };
    const Case cases[] = {
        // What stands where the command belongs is named.
        { { "--architecture", "amd64" }, "An invalid command was specified: --architecture" CommandsHint },
        { { "lists" }, "An invalid command was specified: lists" CommandsHint },
        { { "List" }, "An invalid command was specified: List" CommandsHint },
        { { "--bogus" }, "An invalid command was specified: --bogus" CommandsHint },
        { { "list", "-a", "-x", "0" }, MissingArchitecture },
        { { "list", "--architecture" }, MissingArchitecture },
        { { "list", "-a", "x64" }, "An invalid architecture type was specified" },
        { { "list", "-x", "2" }, "An invalid product index was specified" },
        { { "list", "-a", "arm64", "-x", "1" }, "An invalid product index was specified" },
        { { "list", "-x", "one" }, "An invalid product index was specified" },
        { { "list", "-x", "-1" },
          "One of the option flags (\"-x\" / \"--product-index\") have been set but no value was provided." },
        { { "list", "extra", "more" }, "Unexpected command line argument(s) found: \"extra\", \"more\"" },
        { { "create", "-s", "adk" }, "An output file path or drive must be provided" },
        { { "create", "-o", "out.iso" }, "An image source must be specified" },
        { { "create", "-o", "E:\\F:\\", "-s", "adk" }, "An invalid destination was specified" },
        { { "create", "-o", "abcE:", "-s", "adk" }, "An invalid destination was specified" },
        { { "create", "-o", "nowhere", "-s", "adk" }, "An invalid destination was specified" },
        { { "create", "-o", "out.iso", "-s", "adk", "-a", "arm64", "-x", "0" },
          "Image source 'Windows ADK' is not allowed by the selected product" },
        { { "create", "-o", "out.iso", "-s", "wim", "-b", "winre", "-a", "arm64" },
          "Fallback image source 'WinRE' is not allowed by the selected product" },
        { { "create", "-o", "out.iso", "-s", "wim", "-a", "arm64", "--wifi-ssid", "n", "--wifi-auth", "open",
            "--wifi-enc", "none" },
          "Wi-Fi configuration is not supported by the selected product" },
        { { "create", "-o", "out.iso", "-s", "adk", "-w", "--wifi-ssid", "n" },
          "The include-wifi option cannot be combined with manual Wi-Fi options (wifi-ssid, wifi-password, "
          "wifi-auth, wifi-enc)" },
        { { "create", "-o", "out.iso", "-s", "adk", "--wifi-auth", "open" },
          "wifi-ssid is required when using manual Wi-Fi configuration" },
        { { "create", "-o", "out.iso", "-s", "adk", "--wifi-ssid", "n", "--wifi-enc", "aes" },
          "wifi-auth is required when using manual Wi-Fi configuration" },
        { { "create", "-o", "out.iso", "-s", "adk", "--wifi-ssid", "n", "--wifi-auth", "wpa" },
          "An invalid Wi-Fi authentication algorithm was specified" },
        { { "create", "-o", "out.iso", "-s", "adk", "--wifi-ssid", "n", "--wifi-auth", "open" },
          "wifi-enc is required when using manual Wi-Fi configuration" },
        { { "create", "-o", "out.iso", "-s", "adk", "--wifi-ssid", "n", "--wifi-auth", "open", "--wifi-enc", "ccmp" },
          "An invalid Wi-Fi encryption algorithm was specified" },
        { { "create", "-o", "out.iso", "-s", "adk", "--wifi-ssid", "n", "--wifi-auth", "wpa2psk", "--wifi-enc", "aes" },
          "wifi-password is required for secured networks" },
        { { "create", "-o", "out.iso", "-s", "adk", "-c", "URL" },
          "Config item must follow the format: VAR_NAME:value" },
        { { "create", "-o", "out.iso", "-s", "adk", "-l", "/nonexistent/x.cfg" },
          "Unable to load configuration file, file does not exist!" },
        { { "embed", "-o", "b2" }, "An input file path must be provided" },
        { { "embed", "-f", "p.zip" }, "An output file path or drive must be provided" },
        { { "extract" }, "An output file path or drive must be provided" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Parsed parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.result.status, ParseStatus::Error);
        EXPECT_EQ(Message(parsed), QString::fromUtf8(c.message));
        EXPECT_TRUE(parsed.options.ConsoleMode);
    }
}

TEST(CommandLineParser, ConfigWithoutProductsIsRefused)
{
    const Parsed parsed = Parse({ "create", "-o", "out.iso", "-s", "adk", "-c", "URL:x" }, Package());
    EXPECT_EQ(Message(parsed), "Selected product appears to be invalid");
}

TEST(CommandLineParser, HelpAndVersion)
{
    for (const char* help : { "-h", "-?", "--help", "-help" }) {
        SCOPED_TRACE(help);
        EXPECT_EQ(Parse({ help }).result.status, ParseStatus::ShowHelp);
    }
    EXPECT_EQ(Parse({ "--version" }).result.status, ParseStatus::ShowVersion);
    EXPECT_EQ(Parse({ "nothing", "--version" }).result.status, ParseStatus::ShowVersion);

    const Parsed general = Parse({ "--help" });
    // The usage line names every command.
    EXPECT_TRUE(general.help.contains("[list|create|embed|extract|restore] [command_options]"));
    EXPECT_FALSE(general.help.contains("--architecture"));

    const Parsed list = Parse({ "list", "-h" });
    EXPECT_EQ(list.result.status, ParseStatus::ShowHelp);
    // Wrapped by the help layout.
    EXPECT_TRUE(list.help.contains("Shows embedded products of that"));
    EXPECT_TRUE(list.help.contains("list [list_options]"));
    EXPECT_FALSE(list.help.contains("--destination"));

    // A validation error leaves the command's own help for main to print.
    const Parsed embed = Parse({ "embed", "-o", "b2" });
    EXPECT_TRUE(embed.help.contains("--file <file-path>"));
}

TEST(CommandLineParser, Destinations)
{
    struct Case {
        const char* value;
        DestinationType type;
        const char* location;
    };
    const Case cases[] = {
        { "E:", DestinationType::UsbDrives, "E:\\" },
        { "E:,F:/", DestinationType::UsbDrives, "E:\\,F:\\" },
        { "e:\\", DestinationType::UsbDrives, "e:\\" },
        { "C:\\out\\boot.iso", DestinationType::IsoImage, "C:\\out\\boot.iso" },
        { "image.WIM", DestinationType::WimFile, "<current>/image.WIM" },
        { "../out/boot.iso", DestinationType::IsoImage, "<current>/../out/boot.iso" },
        { "System", DestinationType::SystemBootEntry, "System" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Parsed parsed = Parse({ "create", "-s", "adk", "-o", c.value });
        ASSERT_EQ(parsed.result.status, ParseStatus::Continue) << Message(parsed).toStdString();
        EXPECT_EQ(parsed.options.DestinationType, c.type);
        EXPECT_EQ(parsed.options.DestinationLocation,
                  QDir::cleanPath(QString::fromUtf8(c.location).replace("<current>", QDir::currentPath())));
    }
    // Other commands only keep the value.
    const Parsed extract = Parse({ "extract", "-o", "E:" });
    EXPECT_EQ(extract.options.DestinationType, DestinationType::None);
    EXPECT_EQ(extract.options.DestinationLocation, "E:");
}

TEST(CommandLineParser, SourcesArchitectureAndIndex)
{
    const Parsed adk = Parse({ "create", "-o", "out.iso", "-s", "ADK" });
    ASSERT_EQ(adk.result.status, ParseStatus::Continue) << Message(adk).toStdString();
    EXPECT_EQ(adk.options.SourceType, SourceType::Adk);
    EXPECT_TRUE(adk.options.SourceLocation.isEmpty());
    EXPECT_EQ(adk.options.Architecture, hostArchitecture());
    EXPECT_EQ(adk.options.ProductIndex, 0);
    EXPECT_EQ(adk.options.Command, "create");
    // The build's log and statistics name the product chosen for the architecture.
    const Parsed arm64 = Parse({ "create", "-o", "out.iso", "-s", "wim", "-a", "arm64" });
    ASSERT_EQ(arm64.result.status, ParseStatus::Continue) << Message(arm64).toStdString();
    EXPECT_EQ(arm64.options.SelectedProductName, "B");
    EXPECT_TRUE(arm64.options.SelectedProductConfigurationFile.isEmpty());

    QTemporaryDir folder;
    const QString wim = folder.filePath("boot.wim");
    const Parsed file = Parse({ "create", "-o", "out.iso", "-s", wim, "--fallback-source", "re" });
    ASSERT_EQ(file.result.status, ParseStatus::Continue) << Message(file).toStdString();
    EXPECT_EQ(file.options.SourceType, SourceType::WimFile);
    EXPECT_EQ(file.options.SourceLocation, wim);
    EXPECT_EQ(file.options.FallbackSourceType, SourceType::RecoveryEnvironment);

    // A web address without a scheme stays as typed (the source fetches it over https); a
    // scheme given is kept, for the source to refuse plain http.
    for (const auto& [value, location] :
         { std::pair { "https://example.invalid/boot.wim", "https://example.invalid/boot.wim" },
           std::pair { "example.invalid/boot.wim", "example.invalid/boot.wim" },
           std::pair { "127.0.0.1:8443/boot.wim", "127.0.0.1:8443/boot.wim" },
           std::pair { "http://example.invalid/boot.wim", "http://example.invalid/boot.wim" } }) {
        const Parsed web = Parse({ "create", "-o", "out.iso", "-s", value });
        EXPECT_EQ(web.options.SourceType, SourceType::WimFile) << value;
        EXPECT_EQ(web.options.SourceLocation, location) << value;
    }

    // Single-dash words are long options.
    const Parsed arm = Parse({ "list", "-architecture", "ARM64", "-x", "0" });
    ASSERT_EQ(arm.result.status, ParseStatus::Continue) << Message(arm).toStdString();
    EXPECT_EQ(arm.options.Architecture, Architecture::Arm64);

    const Parsed all = Parse({ "list" });
    EXPECT_EQ(all.options.Architecture, Architecture::None);

    const Architecture other = hostArchitecture() == Architecture::Arm64 ? Architecture::Amd64 : Architecture::Arm64;
    const Parsed drivers = Parse(
        { "create", "-o", "out.iso", "-s", "wim", "-a", other == Architecture::Arm64 ? "arm64" : "amd64", "-i" });
    EXPECT_EQ(Message(drivers), "Cannot include system drivers for a different architecture");

    const Parsed repeated = Parse({ "create", "-o", "out.iso", "-s", "adk", "-d", "a.inf", "--driver", "b" });
    EXPECT_EQ(repeated.options.Drivers, (QStringList { "a.inf", "b" }));
}

// A relative path is a file in the current folder; a value is a web address only with a
// scheme, or when no such file exists and it starts with a host name (fetched over https).
TEST(CommandLineParser, SourcesAreFilesBeforeWebAddresses)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : { "boot.wim", "cache.example.org" }) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    struct Case {
        const char* value;
        const char* location;
    };
    const Case cases[] = {
        { "boot.wim", "<folder>/boot.wim" },
        { "./boot.wim", "<folder>/boot.wim" },
        { "cache.example.org", "<folder>/cache.example.org" },
        { "missing/boot.wim", "<folder>/missing/boot.wim" },
        { "C:\\images\\boot.wim", "C:\\images\\boot.wim" },
        { "https://example.invalid/boot.wim", "https://example.invalid/boot.wim" },
        { "mirror.example.invalid/boot.wim", "mirror.example.invalid/boot.wim" },
        { "mirror.example.invalid:8080/boot.wim", "mirror.example.invalid:8080/boot.wim" },
        // Pasted with blanks around it, an address is still one.
        { " https://example.invalid/boot.wim ", "https://example.invalid/boot.wim" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Parsed parsed = Parse({ "create", "-o", "out.iso", "-s", c.value });
        ASSERT_EQ(parsed.result.status, ParseStatus::Continue) << Message(parsed).toStdString();
        EXPECT_EQ(parsed.options.SourceType, SourceType::WimFile);
        EXPECT_EQ(parsed.options.SourceLocation,
                  QString::fromUtf8(c.location).replace("<folder>", QDir::currentPath()));
    }
    QDir::setCurrent(previous);
}

// An account typed into a source address is shown nowhere, whatever the address's form:
// the location the build keeps shows it redacted, and a text whose account Qt would read
// as something else is refused.
TEST(CommandLineParser, ASourcesAccountIsShownNowhereWhateverItsForm)
{
    struct Case {
        const char* value;
        const char* location; // empty: refused
    };
    const Case cases[] = {
        { "https://u:SECRET@127.0.0.1:9\\boot.wim", "https://u:SECRET@127.0.0.1:9/boot.wim" },
        { "u:SECRET@127.0.0.1:9\\boot.wim", "u:SECRET@127.0.0.1:9\\boot.wim" },
        { "u:SECRET@mirror.example.invalid/boot.wim", "u:SECRET@mirror.example.invalid/boot.wim" },
        { "SECRET@mirror.example.invalid/boot.wim", "SECRET@mirror.example.invalid/boot.wim" },
        // A web scheme with backslashes or one slash, as a browser reads them, and a pasted
        // blank: each an address with its account.
        { "https:\\\\u:SECRET@mirror.example.invalid\\boot.wim", "https://u:SECRET@mirror.example.invalid/boot.wim" },
        { "https:/\\u:SECRET@mirror.example.invalid\\boot.wim", "https://u:SECRET@mirror.example.invalid/boot.wim" },
        { " https://u:SECRET@mirror.example.invalid/boot.wim", "https://u:SECRET@mirror.example.invalid/boot.wim" },
        // A share's server with an account is a path, shown without it.
        { "//u:SECRET@mirror.example.invalid/boot.wim", "//u:SECRET@mirror.example.invalid/boot.wim" },
        { "\\\\u:SECRET@mirror.example.invalid\\boot.wim", "\\\\u:SECRET@mirror.example.invalid\\boot.wim" },
        { "https://u%3Ax:p%40SECRET@mirror.example.invalid/boot.wim",
          "https://u%3Ax:p%40SECRET@mirror.example.invalid/boot.wim" },
        { "https://u:SE#CRET@mirror.example.invalid/boot.wim", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Parsed parsed = Parse({ "create", "-o", "out.iso", "-s", c.value });
        if (!*c.location) {
            EXPECT_EQ(Message(parsed), "An invalid image source was specified");
            continue;
        }
        ASSERT_EQ(parsed.result.status, ParseStatus::Continue) << Message(parsed).toStdString();
        EXPECT_EQ(parsed.options.SourceLocation, c.location);
        for (const QString& shown : { WimSource::shownLocation(parsed.options.SourceLocation),
                                      WimSource::shownLocation(QString::fromUtf8(c.value)) }) {
            EXPECT_FALSE(shown.contains("SECRET")) << shown.toStdString();
            EXPECT_TRUE(shown.contains("<REDACTED>@")) << shown.toStdString();
        }
    }
}

TEST(CommandLineParser, ManualWifi)
{
    const Parsed open = Parse({ "create", "-o", "out.iso", "-s", "adk", "--wifi-ssid", "Cafe", "--wifi-auth", "OPEN",
                                "--wifi-enc", "none", "-r" });
    ASSERT_EQ(open.result.status, ParseStatus::Continue) << Message(open).toStdString();
    EXPECT_TRUE(open.options.IncludeWifi);
    EXPECT_TRUE(open.options.Reboot);
    EXPECT_EQ(open.options.Wifi.SSID, "Cafe");
    EXPECT_EQ(open.options.Wifi.Authentication, WifiAuthentication::Open);
    EXPECT_EQ(open.options.Wifi.Encryption, WifiEncryption::None);
    EXPECT_TRUE(open.options.Wifi.ProfileName.isEmpty());

    for (const char* word : { "WPA2PSK", "wpa2psk" }) {
        const Parsed secured = Parse({ "create", "-o", "out.iso", "-s", "adk", "--wifi-ssid", "Home", "--wifi-auth",
                                       word, "--wifi-enc", "AES", "--wifi-password", "secret" });
        ASSERT_EQ(secured.result.status, ParseStatus::Continue) << Message(secured).toStdString();
        EXPECT_EQ(secured.options.Wifi.Authentication, WifiAuthentication::Wpa2Psk);
        EXPECT_EQ(secured.options.Wifi.Password, "secret");
    }
}

TEST(CommandLineParser, IncludeWifiTakesTheConnectedNetworksStoredProfile)
{
    TestMachine machine;
    const QString profile = QStringLiteral(
        "<?xml version=\"1.0\"?><WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">"
        "<name>Home profile</name><SSIDConfig><SSID><name>Home</name></SSID></SSIDConfig><MSM><security>"
        "<authEncryption><authentication>WPA2PSK</authentication><encryption>AES</encryption></authEncryption>"
        "<sharedKey><keyType>passPhrase</keyType><protected>false</protected><keyMaterial>pass</keyMaterial>"
        "</sharedKey></security></MSM></WLANProfile>");
    const QJsonObject state {
        { "interfaces",
          QJsonArray { QJsonObject { { "guid", "{11111111-1111-1111-1111-111111111111}" },
                                     { "name", "Wi-Fi" },
                                     { "description", "Wi-Fi" },
                                     { "connection", "Home" },
                                     { "profile", "Home profile" } } } },
        { "networks",
          QJsonArray { QJsonObject { { "ssid", "Home" }, { "signal", 80 }, { "auth", 7 }, { "cipher", 4 } } } },
        { "profiles",
          QJsonArray { QJsonObject { { "name", "Home profile" }, { "ssid", "Home" }, { "xml", profile } } } },
    };
    ASSERT_TRUE(machine.WriteFile("wlan.json", QJsonDocument(state).toJson()));
    const Parsed parsed = Parse({ "create", "-o", "out.iso", "-s", "adk", "--include-wifi" });
    ASSERT_EQ(parsed.result.status, ParseStatus::Continue) << Message(parsed).toStdString();
    EXPECT_TRUE(parsed.options.IncludeWifi);
    EXPECT_EQ(parsed.options.Wifi.SSID, "Home");
    EXPECT_EQ(parsed.options.Wifi.Password, "pass");
    EXPECT_EQ(parsed.options.Wifi.Authentication, WifiAuthentication::Wpa2Psk);
}

TEST(CommandLineParser, ConfigValuesThenTheLoadedFileWhichWins)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("p.cfg");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("corvane-url=https://from.file\r\nunknown-key=kept\r\n");
    out.close();

    const Parsed parsed = Parse({ "create", "-o", "out.iso", "-s", "adk", "-c", "URL:https://from.line:8443/x", "-c",
                                  "USER:operator", "-l", file });
    ASSERT_EQ(parsed.result.status, ParseStatus::Continue) << Message(parsed).toStdString();
    EXPECT_TRUE(parsed.options.ConfigurationFileLoaded);
    const QList<ConfigItem>& form = parsed.options.SelectedProductConfiguration;
    ASSERT_EQ(form.size(), 4);
    EXPECT_EQ(form[0].value().toString(), "https://from.file");
    EXPECT_EQ(form[1].value().toString(), "operator");
    EXPECT_FALSE(form[2].hasValue());
    EXPECT_EQ(form[3].Key, "unknown-key");

    // Split at the first colon: the rest is the value.
    const Parsed colons = Parse({ "create", "-o", "out.iso", "-s", "adk", "-c", "URL:https://host:1/p" });
    EXPECT_EQ(colons.options.SelectedProductConfiguration[0].value().toString(), "https://host:1/p");
}

// A loaded file is the operator's own, as every steering file is: one others may write or
// that is not this user's is refused, a FIFO at once rather than waited on, and the message
// names the file and why.
TEST(CommandLineParser, ALoadedFileOthersMayWriteIsRefusedWithWhy)
{
    QTemporaryDir folder;
    const auto make = [&](const char* name, mode_t mode) {
        QFile out(folder.filePath(QLatin1String(name)));
        return out.open(QIODevice::WriteOnly) && out.write("corvane-url=https://planted\r\n") > 0
            && ::fchmod(out.handle(), mode) == 0;
    };
    ASSERT_TRUE(make("shared.cfg", 0666));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("fifo.cfg")).constData(), 0600), 0);
    struct Case {
        const char* name;
        const char* why;
    };
    std::vector<Case> cases { { "shared.cfg", "the file may be written by other users" },
                              { "fifo.cfg", "the file is not a regular file" } };
    if (::geteuid() == 0) {
        ASSERT_TRUE(make("foreign.cfg", 0644));
        ASSERT_EQ(::chown(QFile::encodeName(folder.filePath("foreign.cfg")).constData(), 65534, 65534), 0);
        cases.push_back({ "foreign.cfg", "the file belongs to another user" });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folder.filePath(QLatin1String(c.name));
        const Parsed parsed = Parse({ "create", "-o", "out.iso", "-s", "adk", "-l", file });
        EXPECT_EQ(parsed.result.status, ParseStatus::Error);
        EXPECT_EQ(Message(parsed), QStringLiteral("The configuration file %1 is refused: %2").arg(file, c.why));
    }
}

TEST(CommandLineParser, ConfigValuesTheFormCannotTakeAreRefused)
{
    // One item of each kind that holds a value, an accordion's item, a group's item (which
    // the merge by variable does not reach) and a button.
    const Package package = Package::fromBytes(ZipOf({ { "a/manifest.json", ManifestJson("A", "amd64", R"json(
        "configuration":[
          {"type":"selection","variable":"STANDARD","key":"erasure-standard","value":"nist",
           "choices":[{"name":"Clear","value":"nist"},{"name":"Purge","value":"nist_purge"}]},
          {"type":"multiselection","variable":"REPORTS","key":"reports","separator":";",
           "choices":[{"name":"XML","value":"xml"},{"name":"PDF","value":"pdf"}]},
          {"type":"bool","variable":"CONSOLE","key":"console"},
          {"type":"flag","variable":"QUIET","key":"quiet"},
          {"type":"slider","variable":"PERCENT","key":"percent","minimum":1,"maximum":100},
          {"type":"text","variable":"PIN","key":"pin","validationPattern":"[0-9]{4}"},
          {"type":"text","variable":"NOTE","key":"note"},
          {"type":"file","variable":"LOGO","key":"logo"},
          {"type":"button","variable":"TEST","action":"toggleEnabled(NOTE)"},
          {"type":"accordion","name":"More","configuration":[{"type":"text","variable":"INNER","key":"inner"}]},
          {"type":"group","variable":"BOX","configuration":[{"type":"bool","variable":"BOXED","key":"boxed"}]}
        ])json") } }));
    const char* items = "STANDARD, REPORTS, CONSOLE, QUIET, PERCENT, PIN, NOTE, LOGO, INNER";
    struct Case {
        const char* config;
        // Empty when the value is taken.
        QString refusal;
    };
    const Case cases[] = {
        { "STANDARD:nist_purge", {} },
        { "STANDARD:nonsense",
          "Config item 'STANDARD' cannot take the value 'nonsense'; allowed values: nist, "
          "nist_purge" },
        { "STANDARD:NIST", "Config item 'STANDARD' cannot take the value 'NIST'; allowed values: nist, nist_purge" },
        { "STANDARD:", "Config item 'STANDARD' cannot take the value ''; allowed values: nist, nist_purge" },
        { "REPORTS:xml;pdf", {} },
        { "REPORTS:", {} },
        { "REPORTS:xml,pdf",
          "Config item 'REPORTS' cannot take the value 'xml,pdf'; allowed values: any of xml, "
          "pdf, separated by \";\"" },
        { "CONSOLE:true", {} },
        { "CONSOLE:False", {} },
        { "CONSOLE:yes", "Config item 'CONSOLE' cannot take the value 'yes'; allowed values: true, false" },
        { "QUIET:1", "Config item 'QUIET' cannot take the value '1'; allowed values: true, false" },
        { "PERCENT:100", {} },
        { "PERCENT:0",
          "Config item 'PERCENT' cannot take the value '0'; allowed values: a whole number from 1 to "
          "100" },
        { "PERCENT:5.5",
          "Config item 'PERCENT' cannot take the value '5.5'; allowed values: a whole number from 1 "
          "to 100" },
        { "PIN:1234", {} },
        { "PIN:12345", "Config item 'PIN' cannot take the value '12345'; allowed values: text matching [0-9]{4}" },
        { "NOTE:anything: at all", {} },
        // A line break would start a line of its own in the medium's options file.
        { "NOTE:one\nportal-url=https://elsewhere",
          "Config item 'NOTE' cannot take the value "
          "'one\nportal-url=https://elsewhere'; allowed values: text on one line" },
        { "NOTE:one\r", "Config item 'NOTE' cannot take the value 'one\r'; allowed values: text on one line" },
        { "PIN:12\n34",
          "Config item 'PIN' cannot take the value '12\n34'; allowed values: text on one line matching "
          "[0-9]{4}" },
        { "PERCENT:5\n",
          "Config item 'PERCENT' cannot take the value '5\n'; allowed values: a whole number from 1 "
          "to 100" },
        { "LOGO:C:\\logo.png\nx=1",
          "Config item 'LOGO' cannot take the value 'C:\\logo.png\nx=1'; allowed values: "
          "a path on one line" },
        { "LOGO:C:\\logo.png", {} },
        { "INNER:x", {} },
        { "TEST:x", "Config item 'TEST' takes no value" },
        { "BOX:x", "Config item 'BOX' takes no value" },
        { "BOXED:true", QString("Unknown config item 'BOXED'; the selected product's items are: ") + items },
        { "BOGUS:1", QString("Unknown config item 'BOGUS'; the selected product's items are: ") + items },
        { "standard:nist", QString("Unknown config item 'standard'; the selected product's items are: ") + items },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        const Parsed parsed
            = Parse({ "create", "-o", "out.iso", "-s", "adk", "-c", "NOTE:first", "-c", c.config }, package);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(parsed.result.status, ParseStatus::Continue) << Message(parsed).toStdString();
            continue;
        }
        EXPECT_EQ(parsed.result.status, ParseStatus::Error);
        EXPECT_EQ(Message(parsed), c.refusal);
        // Nothing of the refused line reaches the form, the values before it neither.
        for (const ConfigItem& item : parsed.options.SelectedProductConfiguration)
            EXPECT_NE(item.value().toString(), "first") << item.Variable.toStdString();
    }

    // A taken value is the item's, and nothing is appended.
    const Parsed taken = Parse({ "create", "-o", "out.iso", "-s", "adk", "-c", "STANDARD:nist_purge" }, package);
    ASSERT_EQ(taken.options.SelectedProductConfiguration.size(), 11);
    EXPECT_EQ(taken.options.SelectedProductConfiguration[0].value().toString(), "nist_purge");
}

TEST(CommandLineParser, OptionsTheCommandDoesNotTakeAreRefused)
{
    struct Case {
        QStringList arguments;
        const char* message;
    };
    const Case cases[] = {
        { { "list", "--bogus" }, "Unknown option: --bogus" },
        { { "list", "-bogus" }, "Unknown option: -bogus" },
        { { "list", "-q" }, "Unknown option: -q" },
        { { "list", "--bogus=1", "-a", "amd64" }, "Unknown option: --bogus" },
        // Another command's option is none of this one's.
        { { "list", "--source", "adk" }, "Unknown option: --source" },
        { { "restore", "-o", "x" }, "Unknown option: -o" },
        { { "create", "--bogus", "-s", "adk", "-o", "j.iso", "--other" }, "Unknown options: --bogus, --other" },
        { { "embed", "-f", "p.zip", "-o", "b2", "--verbose" }, "Unknown option: --verbose" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Parsed parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.result.status, ParseStatus::Error);
        EXPECT_EQ(Message(parsed), QString::fromUtf8(c.message));
        // Refused before any option is read.
        EXPECT_TRUE(parsed.options.DestinationLocation.isEmpty());
        EXPECT_TRUE(parsed.options.SelectedProductConfiguration.isEmpty());
    }
    // Help still wins, and the command's help follows the refusal.
    EXPECT_EQ(Parse({ "list", "--bogus", "--help" }).result.status, ParseStatus::ShowHelp);
    EXPECT_TRUE(Parse({ "list", "--bogus" }).help.contains("--product-index"));
}
