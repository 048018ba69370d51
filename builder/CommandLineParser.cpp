/*
 * Turns the program's arguments into Options in two passes of Qt's parser. The first pass finds
 * the command word; then the options of that command alone are registered and the arguments are
 * parsed again. Unknown options are refused next, and validate reads the values in an order in
 * which later checks rely on earlier results. Failures come back as a ParseResult with a
 * translated message, and the first one ends the work, so Options may be partly filled by then.
 */
#include "builder/CommandLineParser.h"

#include "builder/image/HostArchitecture.h"
#include "builder/image/OptionTexts.h"
#include "builder/image/Options.h"
#include "builder/image/WimSource.h"
#include "builder/services/WlanServices.h"
#include "winapi/machine/PathMap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The context has to equal the one in the QT_TRANSLATE_NOOP marks, or the lookup finds no
// translation and returns the source text.
QString Tr(const char* text)
{
    return QCoreApplication::translate("CommandLineParser", text);
}

// Takes the marked but untranslated text and translates it here, so callers must not pass text
// that already went through Tr.
ParseResult Failed(const char* text)
{
    return ParseResult { ParseStatus::Error, Tr(text) };
}

// A null valueName leaves the value name empty, which tells Qt that the option is a plain switch;
// it then does not take the next argument as its value.
QCommandLineOption Option(const QStringList& names, const char* description, const char* valueName)
{
    return QCommandLineOption(names, Tr(description), valueName ? Tr(valueName) : QString());
}

// The word is compared with what was typed and is not translated. The other two texts are only
// marked, and are translated when parse puts them into the help.
struct Command {
    const char* word;
    const char* description;
    const char* syntax;
};

constexpr Command List { "list",
                         QT_TRANSLATE_NOOP("CommandLineParser", "Lists information about the embedded product(s)"),
                         QT_TRANSLATE_NOOP("CommandLineParser", "list [list_options]") };
constexpr Command Create {
    "create", QT_TRANSLATE_NOOP("CommandLineParser", "Creates a WinPE image according to the configurations provided"),
    QT_TRANSLATE_NOOP("CommandLineParser", "create [create_options]")
};
constexpr Command Embed {
    "embed", QT_TRANSLATE_NOOP("CommandLineParser", "Embed the Corvane product(s) to be used by the builder"),
    QT_TRANSLATE_NOOP("CommandLineParser", "embed [embed_options]")
};
constexpr Command Extract {
    "extract", QT_TRANSLATE_NOOP("CommandLineParser", "Extract the Corvane product(s) embedded within the builder"),
    QT_TRANSLATE_NOOP("CommandLineParser", "extract [extract_options]")
};
constexpr Command Restore {
    "restore", QT_TRANSLATE_NOOP("CommandLineParser", "Restores the BCD record from backup, if one exists."),
    QT_TRANSLATE_NOOP("CommandLineParser", "restore")
};

// A list of drive roots: a letter, a colon and an optional separator, comma-separated.
const QRegularExpression DriveListPattern(QStringLiteral(R"(([a-zA-Z]:[\/\\]?)(?:,?))"));

// "scheme://": a single letter and a colon is a drive, not a scheme.
const QRegularExpression SchemePattern(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9+.-]+://)"));
// A web scheme followed by slashes or backslashes, any number, as a browser reads it.
const QRegularExpression WebSchemePattern(QStringLiteral(R"(^https?:[/\\]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
// A host name with at least one dot, after an optional account and before an optional
// port, ahead of the first '/' or '\'.
const QRegularExpression
    HostPattern(QStringLiteral(R"(^([^/\\@]+@)?[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+(:[0-9]+)?([/\\]|$))"));

// Where an image source names a file, the absolute path against the current folder;
// a Windows drive or share path keeps its form. Empty when the value is a web address.
QString SourceFilePath(const QString& value)
{
    // The blanks around a pasted address are no part of it.
    const QString text = value.trimmed();
    // A value with a scheme is an address, so the empty result sends the caller on to read it as a
    // URL.
    if (SchemePattern.match(text).hasMatch() || WebSchemePattern.match(text).hasMatch())
        return {};
    // The slashes are turned for the test only, so that //server/share counts as a share too; the
    // value itself is returned as typed.
    if (winapi::PathMap::IsDrivePath(value) || winapi::PathMap::IsUncPath(QString(value).replace('/', '\\')))
        return value;
    const QFileInfo file(value);
    // An existing file wins over the look of a host name. A missing "boot.wim" has a dot and so
    // reads as a host, giving the empty result; a missing "images/boot.wim" stays a path, because
    // "images", the part ahead of the slash, has no dot.
    if (file.exists() || !HostPattern.match(text).hasMatch())
        return QDir::cleanPath(file.absoluteFilePath());
    return {};
}

// The comparison is exact, so "Create" is not a command.
bool IsCommand(const QString& word, const Command& command)
{
    return word == QLatin1String(command.word);
}

// The item a config value names, found as the merge by variable finds it: inside
// accordions, any other item (a group too) itself.
const ConfigItem* ItemOfVariable(const QList<ConfigItem>& items, const QString& variable)
{
    for (const ConfigItem& item : items) {
        if (item.isType(ConfigItemType::Accordion)) {
            // Goes depth first in form order, so the first item with the variable is the one
            // found.
            if (const ConfigItem* inner = ItemOfVariable(item.Children, variable))
                return inner;
            // An accordion is never the result itself, even when its own variable matches.
            continue;
        }
        if (item.Variable == variable)
            return &item;
    }
    return nullptr;
}

// Layout items and buttons have nothing to set. ConfigRefusal uses this to refuse them, and
// ValueVariables to leave them out of the names it offers.
bool HoldsValue(const ConfigItem& item)
{
    return !item.isType(ConfigItemType::Accordion) && !item.isType(ConfigItemType::Group)
        && !item.isType(ConfigItemType::Button);
}

// The variables a config value can name, in form order.
void ValueVariables(const QList<ConfigItem>& items, QStringList& variables)
{
    // Opens accordions and nothing else, as ItemOfVariable does, so each name offered in a message
    // is one that the lookup can find.
    for (const ConfigItem& item : items) {
        if (item.isType(ConfigItemType::Accordion))
            ValueVariables(item.Children, variables);
        else if (HoldsValue(item) && !item.Variable.isEmpty())
            variables.append(item.Variable);
    }
}

// Takes the second member of each choice, which is what a config value must equal; the first
// member plays no part in the check.
QStringList ChoiceValues(const ConfigItem& item)
{
    QStringList values;
    for (const auto& choice : item.Choices)
        values.append(choice.second.toString());
    return values;
}

// What the item takes, when the value is not among it; the null text when it is.
QString RefusedValue(const ConfigItem& item, const QString& value)
{
    // A line break would end the value's line in the medium's options file: what follows
    // would be read as a line, an option, of its own.
    const bool oneLine = !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r'));
    switch (item.type()) {
    case ConfigItemType::Bool:
    case ConfigItemType::Flag:
        // Any mix of case is accepted, "TRUE" as well as "true", but not "1" or "yes".
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            || value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return QString();
        return QStringLiteral("true, false");
    case ConfigItemType::Selection: {
        const QStringList choices = ChoiceValues(item);
        return choices.contains(value) ? QString() : choices.join(QStringLiteral(", "));
    }
    case ConfigItemType::Multiselection: {
        const QStringList choices = ChoiceValues(item);
        // Splitting an empty value gives one empty entry, which would fail as a choice; the test
        // for an empty value below therefore comes first and lets "nothing chosen" pass.
        const QStringList chosen = value.split(item.Separator);
        const bool all = value.isEmpty() || std::all_of(chosen.cbegin(), chosen.cend(), [&](const QString& one) {
                             return choices.contains(one);
                         });
        return all ? QString()
                   : Tr("any of %1, separated by \"%2\"").arg(choices.join(QStringLiteral(", ")), item.Separator);
    }
    case ConfigItemType::Slider: {
        bool number = false;
        const int chosen = value.toInt(&number, 10);
        // Qt's conversion ignores blanks around the number, a line break included, so "5" with a
        // line break after it would count as 5 without the oneLine test. Both ends of the range
        // are allowed.
        if (number && oneLine && chosen >= item.Minimum && chosen <= item.Maximum)
            return QString();
        return Tr("a whole number from %1 to %2").arg(item.Minimum).arg(item.Maximum);
    }
    case ConfigItemType::Text:
        // Tested ahead of the pattern, because a pattern may itself match a line break.
        if (!oneLine)
            return item.hasValidationPattern() ? Tr("text on one line matching %1").arg(item.ValidationPattern)
                                               : Tr("text on one line");
        // The pattern is anchored to cover the whole value: [0-9]+ takes "12" but not "12a". An
        // item without a pattern takes any single line.
        if (!item.hasValidationPattern()
            || QRegularExpression(QRegularExpression::anchoredPattern(item.ValidationPattern)).match(value).hasMatch())
            return QString();
        return Tr("text matching %1").arg(item.ValidationPattern);
    case ConfigItemType::File:
        return oneLine ? QString() : Tr("a path on one line");
    // Accordions, groups and buttons do not get this far, since ConfigRefusal turns them away
    // first.
    default:
        return QString();
    }
}

// Why the form refuses the config values, or the null text: a variable no item of the form
// has, an item that holds no value, or a value the item cannot take.
QString ConfigRefusal(const QList<ConfigItem>& form, const QList<ConfigItem>& values)
{
    // Stops at the first item that is refused, so one message names one problem.
    for (const ConfigItem& given : values) {
        const ConfigItem* item = ItemOfVariable(form, given.Variable);
        if (!item) {
            // The names the form does accept are collected just for this message.
            QStringList variables;
            ValueVariables(form, variables);
            return Tr("Unknown config item '%1'; the selected product's items are: %2")
                .arg(given.Variable, variables.join(QStringLiteral(", ")));
        }
        if (!HoldsValue(*item))
            return Tr("Config item '%1' takes no value").arg(given.Variable);
        const QString allowed = RefusedValue(*item, given.Value.toString());
        // Tests for null and not for empty, because null is what RefusedValue returns for an
        // accepted value.
        if (!allowed.isNull())
            return Tr("Config item '%1' cannot take the value '%2'; allowed values: %3")
                .arg(given.Variable, given.Value.toString(), allowed);
    }
    return QString();
}

// Each option the parser does not know for the command, as it was typed.
QString UnknownOptions(const QStringList& names, const QStringList& arguments)
{
    // Qt reports unknown names without their dashes, so each is looked up again in the arguments
    // to show it as the user wrote it. For the name "colour", the argument "-colour=red" is shown
    // as "-colour".
    QStringList shown;
    for (const QString& name : names) {
        // Used when no argument matches the name as a whole.
        QString typed = QStringLiteral("--") + name;
        // Skips the program's own name.
        for (const QString& argument : arguments.mid(1)) {
            // What follows a bare "--" is positional, so no option can be found there.
            if (argument == QLatin1String("--"))
                break;
            if (!argument.startsWith(QLatin1Char('-')))
                continue;
            // Cuts off a value attached with '='.
            const QString word = argument.section(QLatin1Char('='), 0, 0);
            // Counts the dashes, since a long name may be typed with one or two of them.
            qsizetype dashes = 0;
            while (dashes < word.size() && word.at(dashes) == QLatin1Char('-'))
                ++dashes;
            if (word.mid(dashes) == name) {
                typed = word;
                break;
            }
        }
        // An option typed twice in the same way is named once; the choice between singular and
        // plural below goes by this shortened list.
        if (!shown.contains(typed))
            shown.append(typed);
    }
    return (shown.size() == 1 ? Tr("Unknown option: %1") : Tr("Unknown options: %1"))
        .arg(shown.join(QStringLiteral(", ")));
}

} // namespace

// Names the option by all its forms, one dash for a single letter and two for a word: the source
// option reads as "-s" / "--source".
QString missingValueMessage(const QCommandLineOption& option)
{
    QStringList names;
    for (const QString& name : option.names())
        names.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
    const QString joined = QLatin1Char('"') + names.join(QStringLiteral("\" / \"")) + QLatin1Char('"');
    return Tr("One of the option flags (") + joined + Tr(") have been set but no value was provided.");
}

// Works on a whole value as well as on a file suffix, in any case. Unknown text gives None, which
// a caller reads as "not one of the words" and not as an error.
DestinationType parseDestinationType(const QString& text)
{
    const QString word = text.toLower();
    if (word == QLatin1String("wim"))
        return DestinationType::WimFile;
    if (word == QLatin1String("iso"))
        return DestinationType::IsoImage;
    if (word == QLatin1String("usb"))
        return DestinationType::UsbDrives;
    if (word == QLatin1String("system"))
        return DestinationType::SystemBootEntry;
    return DestinationType::None;
}

// The descriptions are translated while the object is constructed, so a translator has to be
// installed before that. m_version is initialized from m_parser, which the class must therefore
// declare ahead of it. Apart from help and version, the options are only prepared here; parse
// registers those of the chosen command.
CommandLineParser::CommandLineParser()
    : m_architecture(QStringList { QStringLiteral("a"), QStringLiteral("architecture") },
                     Tr("Specify the architecture of the image."), QStringLiteral("amd64|arm64"))
    , m_config(Option({ QStringLiteral("c"), QStringLiteral("config") },
                      QT_TRANSLATE_NOOP("CommandLineParser",
                                        "Specify the value for a configuration item within the product manifest."),
                      QT_TRANSLATE_NOOP("CommandLineParser", "VAR_NAME:value")))
    , m_loadConfig(Option({ QStringLiteral("l"), QStringLiteral("load-config") },
                          QT_TRANSLATE_NOOP("CommandLineParser",
                                            "Load a config file that corresponds with "
                                            "configuration items within the product manifest."),
                          QT_TRANSLATE_NOOP("CommandLineParser", "file-path")))
    , m_destination(Option({ QStringLiteral("o"), QStringLiteral("destination") },
                           QT_TRANSLATE_NOOP("CommandLineParser", "File path or device(s) for the output destination."),
                           QT_TRANSLATE_NOOP("CommandLineParser", "file-path|drive-letter|system")))
    , m_driver(Option({ QStringLiteral("d"), QStringLiteral("driver") },
                      QT_TRANSLATE_NOOP("CommandLineParser", "Add drivers to the image."),
                      QT_TRANSLATE_NOOP("CommandLineParser", "driver")))
    , m_file(Option({ QStringLiteral("f"), QStringLiteral("file") },
                    QT_TRANSLATE_NOOP("CommandLineParser", "The path of the product package to be embedded."),
                    QT_TRANSLATE_NOOP("CommandLineParser", "file-path")))
    , m_help(Option({ QStringLiteral("?"), QStringLiteral("h"), QStringLiteral("help") },
                    QT_TRANSLATE_NOOP("CommandLineParser", "Displays help on command line options."), nullptr))
    , m_source(Option({ QStringLiteral("s"), QStringLiteral("source") },
                      QT_TRANSLATE_NOOP("CommandLineParser", "Specify the image's primary build source."),
                      QT_TRANSLATE_NOOP("CommandLineParser", "winre|adk|file-path")))
    , m_fallbackSource(
          Option({ QStringLiteral("b"), QStringLiteral("fallback-source") },
                 QT_TRANSLATE_NOOP("CommandLineParser",
                                   "Specify the image's fallback build source if the primary source isn't available."),
                 QT_TRANSLATE_NOOP("CommandLineParser", "winre|adk|file-path")))
    , m_productIndex(Option({ QStringLiteral("x"), QStringLiteral("product-index") },
                            QT_TRANSLATE_NOOP("CommandLineParser", "Index of the product to embed into the image."),
                            QT_TRANSLATE_NOOP("CommandLineParser", "index")))
    , m_includeSystemDrivers(Option({ QStringLiteral("i"), QStringLiteral("include-system-drivers") },
                                    QT_TRANSLATE_NOOP("CommandLineParser", "Include system drivers in the image."),
                                    nullptr))
    , m_includeWifi(
          Option({ QStringLiteral("w"), QStringLiteral("include-wifi") },
                 QT_TRANSLATE_NOOP("CommandLineParser",
                                   "Include the currently connected wireless network's details in the image."),
                 nullptr))
    , m_wifiSsid(Option({ QStringLiteral("wifi-ssid") },
                        QT_TRANSLATE_NOOP("CommandLineParser", "Specify the wifi SSID to export."),
                        QT_TRANSLATE_NOOP("CommandLineParser", "ssid")))
    , m_wifiPassword(Option({ QStringLiteral("wifi-password") },
                            QT_TRANSLATE_NOOP("CommandLineParser", "Specify the wifi password for specified SSID."),
                            QT_TRANSLATE_NOOP("CommandLineParser", "password")))
    , m_wifiAuth(Option(
          { QStringLiteral("wifi-auth") },
          QT_TRANSLATE_NOOP("CommandLineParser", "Specify the wifi authentication algorithm for specified SSID."),
          QT_TRANSLATE_NOOP("CommandLineParser", "open|shared|wpapsk|wpa2psk|owe|wpa3|wpa3ent|wpa3sae")))
    , m_wifiEnc(
          Option({ QStringLiteral("wifi-enc") },
                 QT_TRANSLATE_NOOP("CommandLineParser", "Specify the wifi encryption algorithm for specified SSID."),
                 QT_TRANSLATE_NOOP("CommandLineParser", "none|aes|wep|tkip|gcmp256")))
    , m_reboot(Option(
          { QStringLiteral("r"), QStringLiteral("reboot") },
          QT_TRANSLATE_NOOP("CommandLineParser", "Reboot the system after the completion of a successful build."),
          nullptr))
    , m_version(m_parser.addVersionOption())
{
    // Registered together with version from the start, so both are understood even when no command
    // is given.
    m_parser.addOption(m_help);
    // Makes "-source" mean the same as "--source"; by default Qt would read it as a run of
    // single-letter options starting with -s.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

void CommandLineParser::setApplicationDescription(const QString& description)
{
    m_parser.setApplicationDescription(description);
}

QString CommandLineParser::helpText() const
{
    return m_parser.helpText();
}

// Prints the text and ends the process, so nothing after a call to it runs.
void CommandLineParser::showHelp()
{
    m_parser.showHelp(EXIT_SUCCESS);
}

// Ends the process after printing, as showHelp does.
void CommandLineParser::showVersion()
{
    m_parser.showVersion();
}

// The first name is enough, because Qt matches an option by any of its names.
bool CommandLineParser::isSet(const QCommandLineOption& option) const
{
    return m_parser.isSet(option.names().constFirst());
}

// Compares addresses and not names: m_commandOptions points at this object's own option members,
// so the argument has to be one of those members and not a copy. Before parse has recognized a
// command, no option belongs to it.
bool CommandLineParser::isCommandOption(const QCommandLineOption& option) const
{
    for (const CommandOption& entry : m_commandOptions) {
        if (entry.option == &option)
            return true;
    }
    return false;
}

// False also for an option the command does not take, so this alone does not tell whether the
// option is allowed.
bool CommandLineParser::isRequired(const QCommandLineOption& option) const
{
    for (const CommandOption& entry : m_commandOptions) {
        if (entry.option == &option)
            return entry.required;
    }
    return false;
}

// Help wins when both are given. A default ParseResult means that parsing goes on.
ParseResult CommandLineParser::helpOrVersionRequested() const
{
    if (isSet(m_help))
        return ParseResult { ParseStatus::ShowHelp, std::nullopt };
    if (isSet(m_version))
        return ParseResult { ParseStatus::ShowVersion, std::nullopt };
    return ParseResult();
}

// Qt takes the next argument as the value whatever it looks like: in "--source --reboot" the
// source would be "--reboot". A value that is empty or starts with a dash therefore counts as
// missing, which also means that no value read here can start with a dash. If the option is
// repeated, the last value is used. The value argument is overwritten even on failure.
bool CommandLineParser::readValue(const QCommandLineOption& option, QString& value, ParseResult& failure) const
{
    value = m_parser.value(option.names().constFirst());
    if (value.isEmpty() || value.startsWith(QLatin1Char('-'))) {
        failure = ParseResult { ParseStatus::Error, missingValueMessage(option) };
        return false;
    }
    return true;
}

// Called with the program's name as the first argument. A result other than Continue tells the
// caller to show help, the version or the error text.
ParseResult CommandLineParser::parse(const QStringList& arguments, Options& options)
{
    // The program's name alone means there is no command line to read; the other options then stay
    // as the caller set them.
    options.ConsoleMode = arguments.size() > 1;
    if (!options.ConsoleMode)
        return ParseResult();
    // A placeholder for the help text while no command is known; it is replaced below once there
    // is one.
    m_parser.addPositionalArgument(QStringLiteral("command"), Tr("The command the builder should execute"),
                                   Tr("[list|create|embed|extract|restore] [command_options]"));
    // Unknown options and missing values are the builder's own checks to report.
    (void)m_parser.parse(arguments);
    // In this pass Qt does not know which options take a value, so in "-a amd64 create" the word
    // would be "amd64". The command therefore has to come ahead of such options.
    const QString word = m_parser.positionalArguments().value(0);
    options.Command = word;

    // Stores the address of a member option, which is what isCommandOption and isRequired compare
    // later.
    const auto required = [](const QCommandLineOption& option) {
        return CommandOption { &option, true };
    };
    const auto optional = [](const QCommandLineOption& option) {
        return CommandOption { &option, false };
    };
    const Command* command = nullptr;
    if (IsCommand(word, List)) {
        command = &List;
        // Has to happen before the option is added below, because the parser keeps its own copy of
        // it.
        m_architecture.setDescription(Tr("Shows embedded products of that architecture"));
        m_commandOptions = { optional(m_architecture), optional(m_productIndex) };
    } else if (IsCommand(word, Create)) {
        command = &Create;
        // Required options are not enforced by Qt; validate reports them when they are absent.
        m_commandOptions = { optional(m_architecture), optional(m_fallbackSource), required(m_destination),
                             required(m_source),       optional(m_driver),         optional(m_includeSystemDrivers),
                             optional(m_productIndex), optional(m_config),         optional(m_loadConfig),
                             optional(m_includeWifi),  optional(m_wifiSsid),       optional(m_wifiPassword),
                             optional(m_wifiAuth),     optional(m_wifiEnc),        optional(m_reboot) };
    } else if (IsCommand(word, Embed)) {
        command = &Embed;
        m_commandOptions = { required(m_file), required(m_destination) };
    } else if (IsCommand(word, Extract)) {
        command = &Extract;
        // The same destination option serves embed and extract, but validate splits it into file,
        // drives or boot entry for create alone.
        m_commandOptions = { required(m_destination) };
    } else if (IsCommand(word, Restore)) {
        command = &Restore;
        m_commandOptions = {};
    }
    // Help and version still work here, without a valid command; anything else is an error that
    // quotes the first argument.
    if (!command) {
        const ParseResult asked = helpOrVersionRequested();
        if (asked.status != ParseStatus::Continue)
            return asked;
        // What was typed where the command belongs, a word or an option.
        return ParseResult { ParseStatus::Error,
                             Tr("An invalid command was specified") + QStringLiteral(": ") + arguments.value(1)
                                 + Tr(" (the first word names the command: list, create, embed, extract or "
                                      "restore)") };
    }
    // Swaps the placeholder for the command's own word and syntax, so that the help describes this
    // command.
    m_parser.clearPositionalArguments();
    m_parser.addPositionalArgument(QLatin1String(command->word), Tr(command->description), Tr(command->syntax));
    // From here on Qt knows which of these options take values, and the second parse replaces the
    // results of the first.
    for (const CommandOption& entry : m_commandOptions)
        m_parser.addOption(*entry.option);
    (void)m_parser.parse(arguments);
    // Asked before the checks that follow, so "create --help" shows the help although source and
    // destination are missing.
    const ParseResult asked = helpOrVersionRequested();
    if (asked.status != ParseStatus::Continue)
        return asked;
    // An option the command does not take (misspelt, or another command's) is refused as
    // the eraser refuses it, before anything is read.
    const QStringList unknown = m_parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return ParseResult { ParseStatus::Error, UnknownOptions(unknown, arguments) };
    return validate(options);
}

// Expects parse to have registered the command's options and options.ProductPackage to be filled
// already. The order carries meaning: the architecture selects the products, the index selects one
// of them, and the source and Wi-Fi choices are then checked against that product before config
// values are merged into its items.
ParseResult CommandLineParser::validate(Options& options)
{
    ParseResult failure;
    QString value;
    const bool creating = options.Command == QLatin1String(Create.word);

    // Without the option, create falls back to the architecture of the running machine, while list
    // leaves the field as it was.
    if (isCommandOption(m_architecture)) {
        if (isSet(m_architecture)) {
            if (!readValue(m_architecture, value, failure))
                return failure;
            options.Architecture = parseArchitecture(value);
            if (options.Architecture == Architecture::None)
                return Failed(QT_TRANSLATE_NOOP("CommandLineParser", "An invalid architecture type was specified"));
        } else if (isRequired(m_architecture)) {
            return Failed(QT_TRANSLATE_NOOP("CommandLineParser", "A valid architecture type must be specified"));
        } else if (creating) {
            options.Architecture = hostArchitecture();
        }
    }

    // Reads a source in three attempts: a known word, then a file path, then an address. A path
    // and an address both get the type WimFile and differ only in the location. On failure it
    // fills the shared failure result, which the caller returns.
    const auto readSource
        = [&](const QCommandLineOption& option, SourceType& type, QString& location, const char* invalid) -> bool {
        if (!readValue(option, value, failure))
            return false;
        // A word that is known here wins before any file of the same name is looked for.
        type = parseSourceType(value);
        if (type != SourceType::None)
            return true;
        type = SourceType::WimFile;
        location = SourceFilePath(value);
        // SourceFilePath has already settled that this is a file, so no URL is parsed. A file that
        // does not exist passes too.
        if (!location.isEmpty())
            return true;
        const QUrl url = WimSource::addressOf(value);
        // An account written into the text that Qt reads as no account would be shown
        // wherever the address is: such an address is not read at all.
        const bool accountLost = WimSource::shownLocation(value) != value.trimmed() && url.userInfo().isEmpty();
        if (!url.isValid() || accountLost) {
            failure = Failed(invalid);
            return false;
        }
        // Typed without a scheme, it stays as typed: the source says, if it cannot be
        // fetched, that no file of that name was here.
        if (url.scheme() == QLatin1String("file"))
            location = url.toLocalFile();
        else
            location
                = SchemePattern.match(value.trimmed()).hasMatch() || WebSchemePattern.match(value.trimmed()).hasMatch()
                ? url.toString()
                : value.trimmed();
        return true;
    };
    if (isCommandOption(m_source)) {
        if (isSet(m_source)) {
            if (!readSource(m_source, options.SourceType, options.SourceLocation,
                            QT_TRANSLATE_NOOP("CommandLineParser", "An invalid image source was specified")))
                return failure;
        } else if (isRequired(m_source)) {
            return Failed(QT_TRANSLATE_NOOP("CommandLineParser", "An image source must be specified"));
        }
    }
    // Without the option the fallback type stays unchanged, and the product check below skips a
    // type of None.
    if (isCommandOption(m_fallbackSource) && isSet(m_fallbackSource)) {
        if (!readSource(m_fallbackSource, options.FallbackSourceType, options.FallbackSourceLocation,
                        QT_TRANSLATE_NOOP("CommandLineParser", "An invalid fallback image source was specified")))
            return failure;
    }

    if (isCommandOption(m_destination)) {
        if (isSet(m_destination)) {
            if (!readValue(m_destination, value, failure))
                return failure;
            // Kept as typed for embed and extract; the branches for create may replace it with an
            // absolute path or a cleaned list of drives.
            options.DestinationLocation = value;
            if (creating) {
                // Only the text after the last dot counts, in any case, so "out.ISO" is an image
                // file.
                const DestinationType bySuffix = parseDestinationType(QFileInfo(value).suffix());
                if (bySuffix == DestinationType::IsoImage || bySuffix == DestinationType::WimFile) {
                    options.DestinationType = bySuffix;
                    // Relative to the current folder, not to where the build later runs.
                    if (!winapi::PathMap::IsDrivePath(value) && !winapi::PathMap::IsUncPath(value))
                        options.DestinationLocation = QDir::cleanPath(QFileInfo(value).absoluteFilePath());
                } else if (parseDestinationType(value) == DestinationType::SystemBootEntry) {
                    // The whole value has to be the word "system"; a file suffix of that name does
                    // not count.
                    options.DestinationType = DestinationType::SystemBootEntry;
                } else {
                    // Collects drive roots and brings each to the form "E:\". The added counter
                    // records how many separators had to be put in, so that the length check below
                    // works as if all had been typed.
                    QStringList drives;
                    int added = 0;
                    auto matches = DriveListPattern.globalMatch(value);
                    while (matches.hasNext()) {
                        QString drive = matches.next().captured(1);
                        // A slash is exchanged for a backslash, which leaves the length as it was
                        // and so is not counted.
                        if (drive.endsWith(QLatin1Char('/')))
                            drive = drive.left(2) + QLatin1Char('\\');
                        if (!drive.endsWith(QLatin1Char('\\'))) {
                            drive += QLatin1Char('\\');
                            ++added;
                        }
                        drives.append(drive);
                    }
                    // In full form, n drives take 4n - 1 characters: three each and the commas
                    // between them. Dividing by four and rounding up gives n back. For "E:,F:"
                    // that is (5 + 2) / 4, rounded up to 2, which matches the two drives found.
                    // Text that the pattern skipped can raise the figure: "abcE:,F:" needs 3 and
                    // is refused.
                    const auto needed = qsizetype(std::ceil(double(value.size() + added) / 4.0));
                    // The ending rules out a trailing comma, and the comma count has to be one
                    // less than the number of drives.
                    const bool valid = !drives.isEmpty() && drives.size() >= needed
                        && (value.endsWith(QLatin1Char(':')) || value.endsWith(QLatin1Char('\\'))
                            || value.endsWith(QLatin1Char('/')))
                        && drives.size() == value.count(QLatin1Char(',')) + 1;
                    if (!valid)
                        return Failed(QT_TRANSLATE_NOOP("CommandLineParser", "An invalid destination was specified"));
                    // The stored list is the uniform one, so "e:,F:/" becomes "e:\,F:\".
                    options.DestinationLocation = drives.join(QLatin1Char(','));
                    options.DestinationType = DestinationType::UsbDrives;
                }
            }
        } else if (isRequired(m_destination)) {
            return Failed(QT_TRANSLATE_NOOP("CommandLineParser", "An output file path or drive must be provided"));
        }
    }

    if (isCommandOption(m_driver) && isSet(m_driver)) {
        // The option may be repeated, and readValue would see just the last value, so each one is
        // checked here by the same rule.
        const QStringList drivers = m_parser.values(m_driver.names().constFirst());
        for (const QString& driver : drivers) {
            if (driver.isEmpty() || driver.startsWith(QLatin1Char('-')))
                return ParseResult { ParseStatus::Error, missingValueMessage(m_driver) };
        }
        // Runs only when all the values have passed, so a refused list adds nothing.
        options.Drivers.append(drivers);
    }

    if (isCommandOption(m_includeSystemDrivers) && isSet(m_includeSystemDrivers)) {
        options.IncludeSystemDrivers = true;
        // Relies on the architecture settled above; without the architecture option it is the
        // host's own and the test passes.
        if (options.Architecture != hostArchitecture())
            return Failed(
                QT_TRANSLATE_NOOP("CommandLineParser", "Cannot include system drivers for a different architecture"));
    }

    // One of the four is enough to make the configuration manual, which then demands a name, an
    // authentication and an encryption.
    const bool manualWifi = (isCommandOption(m_wifiSsid) && isSet(m_wifiSsid))
        || (isCommandOption(m_wifiPassword) && isSet(m_wifiPassword))
        || (isCommandOption(m_wifiAuth) && isSet(m_wifiAuth)) || (isCommandOption(m_wifiEnc) && isSet(m_wifiEnc));
    if (isCommandOption(m_includeWifi) && isSet(m_includeWifi)) {
        // Both ways fill options.Wifi, so allowing them together would let one overwrite the
        // other.
        if (manualWifi)
            return Failed(QT_TRANSLATE_NOOP("CommandLineParser",
                                            "The include-wifi option cannot be combined with manual Wi-Fi options "
                                            "(wifi-ssid, wifi-password, wifi-auth, wifi-enc)"));
        options.IncludeWifi = true;
        options.Wifi = getWifiProfile(getConnectedNetworkName());
    }
    if (manualWifi) {
        // isSet alone is enough in this block, since manualWifi is true only for a command that
        // takes these options.
        if (!isSet(m_wifiSsid))
            return Failed(
                QT_TRANSLATE_NOOP("CommandLineParser", "wifi-ssid is required when using manual Wi-Fi configuration"));
        if (!readValue(m_wifiSsid, value, failure))
            return failure;
        options.Wifi.SSID = value;
        if (!isSet(m_wifiAuth))
            return Failed(
                QT_TRANSLATE_NOOP("CommandLineParser", "wifi-auth is required when using manual Wi-Fi configuration"));
        if (!readValue(m_wifiAuth, value, failure))
            return failure;
        // The value is put in upper case before the lookup, so "wpa2psk" is looked up as
        // "WPA2PSK".
        const WifiAuthentication authentication = authenticationFromText(value.toUpper());
        if (authentication == WifiAuthentication::Unknown)
            return Failed(
                QT_TRANSLATE_NOOP("CommandLineParser", "An invalid Wi-Fi authentication algorithm was specified"));
        options.Wifi.Authentication = authentication;
        if (!isSet(m_wifiEnc))
            return Failed(
                QT_TRANSLATE_NOOP("CommandLineParser", "wifi-enc is required when using manual Wi-Fi configuration"));
        if (!readValue(m_wifiEnc, value, failure))
            return failure;
        const WifiEncryption encryption = encryptionFromText(value.toUpper());
        if (encryption == WifiEncryption::Unknown)
            return Failed(
                QT_TRANSLATE_NOOP("CommandLineParser", "An invalid Wi-Fi encryption algorithm was specified"));
        options.Wifi.Encryption = encryption;
        // A given password is stored even for an open network. Without one, only the Open
        // authentication goes through.
        if (isSet(m_wifiPassword)) {
            if (!readValue(m_wifiPassword, value, failure))
                return failure;
            options.Wifi.Password = value;
            options.IncludeWifi = true;
        } else if (authentication == WifiAuthentication::Open) {
            options.IncludeWifi = true;
        } else {
            return Failed(QT_TRANSLATE_NOOP("CommandLineParser", "wifi-password is required for secured networks"));
        }
    }

    // The list holds the products of the chosen architecture, so a product index counts within
    // that list and not within the whole package. It is empty when the package has no products.
    const QList<ToolInfo> products = options.ProductPackage.hasProducts()
        ? options.ProductPackage.products(options.Architecture)
        : QList<ToolInfo>();

    if (!isCommandOption(m_productIndex) || !isSet(m_productIndex)) {
        // The first product is taken when none is named.
        options.ProductIndex = 0;
    } else {
        if (!readValue(m_productIndex, value, failure))
            return failure;
        bool number = false;
        options.ProductIndex = value.toInt(&number, 10);
        // With two products, 0 and 1 are valid; with none, no index is. Text that is not a whole
        // decimal number is refused as well.
        if (!number || options.ProductIndex < 0 || options.ProductIndex >= products.size())
            return Failed(QT_TRANSLATE_NOOP("CommandLineParser", "An invalid product index was specified"));
    }

    if (creating && !products.isEmpty()) {
        // In range here: the list is not empty, and the index is either 0 or was checked above.
        const ToolInfo& product = products.at(options.ProductIndex);
        // The medium carries the product's options as the wizard writes them unchanged;
        // config and load-config change only the items they name.
        options.selectProduct(product);
        if (!product.isSourceAllowed(options.SourceType))
            return ParseResult {
                ParseStatus::Error,
                Tr("Image source '%1' is not allowed by the selected product").arg(sourceTypeToText(options.SourceType))
            };
        if (options.FallbackSourceType != SourceType::None && !product.isSourceAllowed(options.FallbackSourceType))
            return ParseResult { ParseStatus::Error,
                                 Tr("Fallback image source '%1' is not allowed by the selected product")
                                     .arg(sourceTypeToText(options.FallbackSourceType)) };
        // IncludeWifi may come from the connected network or from the manual options, so this has
        // to follow both.
        if (options.IncludeWifi && !product.AllowWifi)
            return Failed(
                QT_TRANSLATE_NOOP("CommandLineParser", "Wi-Fi configuration is not supported by the selected product"));
    }
    // An index outside the list gives a default product, so an empty package yields that product's
    // configuration and no failed access.
    const auto chosenConfiguration = [&]() {
        return products.value(options.ProductIndex).Configuration;
    };

    if (isCommandOption(m_config) && isSet(m_config)) {
        // All the entries are read first, then checked together and then merged, so one bad entry
        // leaves the configuration untouched.
        QList<ConfigItem> items;
        for (const QString& entry : m_parser.values(m_config.names().constFirst())) {
            if (entry.isEmpty() || entry.startsWith(QLatin1Char('-')))
                return ParseResult { ParseStatus::Error, missingValueMessage(m_config) };
            // Only the first colon separates, so "TARGET:C:\data" gives the name TARGET and the
            // value "C:\data". "TARGET:" gives an empty value.
            const qsizetype colon = entry.indexOf(QLatin1Char(':'));
            if (colon < 0)
                return Failed(
                    QT_TRANSLATE_NOOP("CommandLineParser", "Config item must follow the format: VAR_NAME:value"));
            items.append(ConfigItem(entry.left(colon), entry.mid(colon + 1), QString()));
        }
        // Selecting the product above filled the configuration these items are checked against;
        // without products there is nothing to check them against.
        if (products.isEmpty())
            return Failed(QT_TRANSLATE_NOOP("CommandLineParser", "Selected product appears to be invalid"));
        // A value the medium's product would discard is refused here, before anything is built.
        const QString refusal = ConfigRefusal(options.SelectedProductConfiguration, items);
        if (!refusal.isNull())
            return ParseResult { ParseStatus::Error, refusal };
        options.mergeConfigItems(items, true);
    }

    if (isCommandOption(m_loadConfig) && isSet(m_loadConfig)) {
        if (!readValue(m_loadConfig, value, failure))
            return failure;
        if (!QFileInfo::exists(value))
            return Failed(
                QT_TRANSLATE_NOOP("CommandLineParser", "Unable to load configuration file, file does not exist!"));
        if (products.isEmpty())
            return Failed(QT_TRANSLATE_NOOP("CommandLineParser", "Selected product appears to be invalid"));
        options.ConfigurationFileLoaded = true;
        // Fills the configuration only when it is still empty, so that values already merged from
        // the config option are not replaced by the product's own.
        if (options.SelectedProductConfiguration.isEmpty())
            options.SelectedProductConfiguration = chosenConfiguration();
        QString why;
        const QList<ConfigItem> loaded = ConfigItem::loadConfiguration(value, &why);
        // A reason given by the loader is reported ahead of the empty list, because it tells the
        // user more than the general message below.
        if (!why.isEmpty())
            return ParseResult {
                ParseStatus::Error,
                Tr(QT_TRANSLATE_NOOP("CommandLineParser", "The configuration file %1 is refused: %2")).arg(value, why)
            };
        if (loaded.isEmpty())
            return Failed(QT_TRANSLATE_NOOP("CommandLineParser", "Configuration file contents could not be loaded"));
        options.mergeConfigItems(loaded, false);
    }

    // The path is stored as typed; its presence is the only thing checked here.
    if (isCommandOption(m_file)) {
        if (isSet(m_file)) {
            if (!readValue(m_file, value, failure))
                return failure;
            options.PackageFilePath = value;
        } else if (isRequired(m_file)) {
            return Failed(QT_TRANSLATE_NOOP("CommandLineParser", "An input file path must be provided"));
        }
    }

    if (isCommandOption(m_reboot) && isSet(m_reboot))
        options.Reboot = true;

    const QStringList positional = m_parser.positionalArguments();
    // The first positional argument is the command itself and the rest are left over. A switch
    // takes no value, so in "create --reboot yes" the "yes" ends up here. As this is the last
    // check, any other error is reported first.
    if (positional.size() > 1) {
        QStringList extra;
        for (qsizetype i = 1; i < positional.size(); ++i)
            extra.append(QLatin1Char('"') + positional.at(i) + QLatin1Char('"'));
        return ParseResult { ParseStatus::Error,
                             Tr("Unexpected command line argument(s) found: ") + extra.join(QStringLiteral(", ")) };
    }
    return ParseResult();
}
