#include "common/Options/OptionsLoader.h"

#include "common/Options/FirmwareMethodOptions.h"
#include "common/Options/OperatingMode.h"
#include "common/Options/OptionNames.h"
#include "common/Options/OptionsTr.h"
#include "common/Options/OptionValidation.h"
#include "common/Options/OptionVocabulary.h"
#include "common/Trust/ConsoleText.h"
#include "common/Trust/OwnFile.h"
#include "common/Utils/FileSystem.h"
#include "common/Utils/String.h"
#include "common/Utils/System.h"
#include "winapi/machine/PathMap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace {

namespace Name = Common::OptionNames;

namespace po = boost::program_options;
namespace Str = Common::Utils::String;
namespace FileSystem = Common::Utils::FileSystem;

// An options file holds a few hundred short lines; the parser's time grows with a value's
// length, so anything far larger is refused before parsing.
constexpr qint64 MaxConfigFileBytes = 1024 * 1024;

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

const char* const ListOptionName = Name::WsProgress;

bool IsLegacyLevelOption(const std::string& name)
{
    static const char* const names[]
        = { "erasure-level", "erasure-level-ssd", "erasure-level-nvme", "erasure-level-sshd",
            "wipe-level",    "wipe-level-ssd",    "wipe-level-nvme",    "wipe-level-sshd" };
    return std::any_of(std::begin(names), std::end(names), [&name](const char* known) {
        return name == known;
    });
}

// Boost builds an option error's text by replacing each placeholder ("%option%") until
// none is left, so a name or value from the file that holds its own placeholder never
// ends. Such text reaches the message with its '%' replaced.
struct SubstitutionAccess : po::error_with_option_name {
    // The substitutions are protected; a pointer to them formed here reaches any error.
    static constexpr auto Substitutions = &SubstitutionAccess::m_substitutions;
};

// What an option whose values are named takes, as a sentence to follow its refusal; empty
// for an option of another kind.
QString AcceptedValues(const po::option_description& option)
{
    if (!dynamic_cast<const po::typed_value<Common::ErasureStandard>*>(option.semantic().get()))
        return {};
    QStringList keys;
    for (const auto& [id, standard] : Common::ErasureStandards())
        if (id != Common::ErasureStandard::NoStandardId && id != Common::ErasureStandard::CustomId)
            keys << standard.GetKey();
    return QStringLiteral(" ")
        + OptionsTr("It takes an erasure standard's key or number: %1.").arg(keys.join(QStringLiteral(", ")));
}

// The text of any exception the parser throws.
std::string Message(const std::exception& error)
{
    if (const auto* named = dynamic_cast<const po::error_with_option_name*>(&error)) {
        // Thrown and temporary errors are never const objects, so changing one is sound.
        auto& substitutions = const_cast<po::error_with_option_name&>(*named).*SubstitutionAccess::Substitutions;
        for (auto& substitution : substitutions)
            std::replace(substitution.second.begin(), substitution.second.end(), '%', '?');
    }
    return error.what();
}

// What a token that the parser would fail on as a whole says, or empty for a token it
// takes. A syntax failure must cost only its own token, never the rest of its source.
std::string SyntaxFailure(const po::options_description& description, const std::vector<std::string>& tokens,
                          std::size_t index, bool& takesNext)
{
    takesNext = false;
    const std::string& token = tokens[index];
    if (token.size() <= 2 || token.compare(0, 2, "--") != 0)
        return {};
    const std::size_t equals = token.find('=');
    const std::string name = token.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    if (equals != std::string::npos && equals + 1 == token.size())
        return Message(po::invalid_command_line_syntax(po::invalid_command_line_syntax::empty_adjacent_parameter, name,
                                                       token, po::command_line_style::allow_long));
    const po::option_description* option = nullptr;
    try {
        option = description.find_nothrow(name, true, false, false);
    } catch (const po::error& error) {
        return Message(error);
    }
    if (!option || equals != std::string::npos || option->semantic()->min_tokens() == 0)
        return {};
    // A value-taking option alone takes the next token, unless that is an option.
    if (index + 1 < tokens.size() && tokens[index + 1].compare(0, 2, "--") != 0) {
        takesNext = true;
        return {};
    }
    return Message(po::invalid_command_line_syntax(po::invalid_command_line_syntax::missing_parameter, name, token,
                                                   po::command_line_style::allow_long));
}

std::string Dashless(const std::string& token)
{
    return token.compare(0, 2, "--") == 0 ? token.substr(2) : token;
}

// The folder part of a Windows or native path, ending in its separator.
std::string FolderOf(const std::string& path)
{
    const QString text = Q(path);
    if (winapi::PathMap::IsDrivePath(text) || winapi::PathMap::IsUncPath(text)) {
        const qsizetype cut = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
        return text.left(cut + 1).toStdString();
    }
    return QDir::toNativeSeparators(QFileInfo(text).absolutePath() + QLatin1Char('/')).toStdString();
}

// The candidates the search passed over at start-up, kept for the log that opens later.
std::vector<std::string>& SkippedFiles()
{
    static std::vector<std::string> skipped;
    return skipped;
}

// Why the file named with config-path was not read, as the last error text says it.
std::string& NamedFileFault()
{
    static std::string fault;
    return fault;
}

void ClampOption(Options& options, const char* name, int smallest, int largest)
{
    if (!options.IsSet(name))
        return;
    options.SetInt(name, std::clamp(options.GetInt(name), smallest, largest));
}

void ApplyOperatingMode(Options& options)
{
    static const char* const routing[]
        = { Name::Workflow, Name::ZkpWorkflow, Name::ZkpWorkflowPath, Name::ZkpWorkflowUseDefault };
    if (!options.IsSet(Name::OperatingMode)) {
        options.SetString(Name::OperatingMode, Common::OperatingModeText(Common::OperatingMode::Manual));
        options.Remove(Name::AutoStartDelay);
        for (const char* name : routing)
            options.Remove(name);
        return;
    }
    // Stored in lower case; a text that names no mode runs as manual.
    options.SetString(Name::OperatingMode, Str::ToLower(options.GetString(Name::OperatingMode)));
    const Common::OperatingMode mode = Common::OperatingModeOf(options);
    options.SetStringIfAbsent(Name::Disk, "all");
    options.SetIntIfAbsent(Name::AutoStartDelay, 5);
    if (mode == Common::OperatingMode::Auto) {
        options.SetBoolIfAbsent(Name::AutoExit, true);
        options.Remove(Name::ZkpWorkflow);
        options.Remove(Name::ZkpWorkflowPath);
    } else if (mode == Common::OperatingMode::Zkp) {
        options.Remove(Name::Workflow);
        options.SetBool(Name::AutoSaveReports, false);
        options.Remove(Name::EnableJobPerDrive);
    } else if (mode == Common::OperatingMode::Volume) {
        for (const char* name : routing)
            options.Remove(name);
        options.SetBool(Name::AutoExit, false);
        options.SetBool(Name::EnableJobPerDrive, true);
        options.SetBool(Name::ConsolidatedReporting, false);
        options.SetBool(Name::DisableIndividualConfig, true);
        options.SetBool(Name::DisableUserFieldPrompting, true);
    } else {
        for (const char* name : routing)
            options.Remove(name);
        options.Remove(Name::AutoStartDelay);
    }
}

} // namespace

void OptionsLoader::LoadAll(Options& options, int argc, const char* const* argv)
{
    if (!ParseCommandLine(options, argc, argv, false))
        qCDebug(lcOptions) << "Options: Failed to parse command line options";

    NamedFileFault().clear();
    SkippedFiles().clear();
    if (options.IsSet(Name::ConfigPath)) {
        const std::string path = options.GetString(Name::ConfigPath);
        if (!FileSystem::Exists(path)) {
            // Silently reading nothing would start with settings the operator never chose.
            qCWarning(lcOptions).noquote() << "Options: No configuration file at provided path:" << Q(path);
            NamedFileFault() = OptionsTr("The configuration file %1 does not exist.").arg(Q(path)).toStdString();
            options.AppendLastError(NamedFileFault());
        } else if (!ReadConfigFile(options, path, false, false, &NamedFileFault())) {
            qCDebug(lcOptions).noquote() << "Options: Failed to parse config at provided path:" << Q(path);
        }
    } else {
        // A file found in a folder anyone may write, or one that is not this user's own,
        // would let someone else choose this run's settings.
        std::vector<std::string> skipped;
        std::string path = FileSystem::FindOwnFileInSearchPaths(ConfigFileName, skipped);
        if (path.empty())
            path = FileSystem::FindOwnFileInSearchPaths(LegacyConfigFileName, skipped);
        for (const std::string& candidate : skipped)
            qCWarning(lcOptions).noquote() << "Options: Skipped" << Q(candidate);
        SkippedFiles() = skipped;
        if (path.empty())
            qCDebug(lcOptions) << "Options: No configuration file found";
        else if (!ReadConfigFile(options, path, false, true, nullptr))
            qCDebug(lcOptions).noquote() << "Options: Failed to parse config file:" << Q(path);
    }

    if (!Common::Utils::System::IsWinPE())
        options.SetBoolIfAbsent(Name::IgnoreWindowsDrives, true);

    options.SetIntIfAbsent(Name::LanguageId, 0);
    options.SetStringIfAbsent(Name::SmartGather, "all");
    options.SetErasureStandardIfAbsent(Name::ErasureStandard, Common::ErasureStandard(20));
    options.SetIntIfAbsent(Name::SleepSeconds, 10);
    options.SetStringIfAbsent(Name::DeviceSleepMode, "skip");
    for (const char* flag : { Name::UseTrim, Name::IgnoreUsbBootDrives, Name::AutoSaveReports })
        options.SetBoolIfAbsent(flag, true);
    for (const char* flag : Name::FirmwareMethods)
        options.SetBoolIfAbsent(flag, true);
    options.SetStringIfAbsent(Name::CorvaneSessionType, "local");
    options.SetStringIfAbsent(Name::ReportUtcOffset, "-08:00");
    options.SetIntIfAbsent(Name::DisplayScreensaverSeconds, 60);

    if (options.IsSet(Name::ReportDirectory) && options.GetString(Name::ReportDirectory) == "removable") {
        options.Remove(Name::ReportDirectory);
        options.SetBool(Name::ReportToRemovable, true);
    }
    if (options.IsSet(Name::PerformSmartTest) || options.IsSet(Name::PostPerformSmartTest))
        options.SetBoolIfAbsent(Name::EnableSmartTestCaptiveMode, true);

    ClampOption(options, Name::VerificationPercent, 1, 100);
    ClampOption(options, Name::ErasureVerificationPercent, 1, 100);
    ClampOption(options, Name::VerifyBeginningSectorsToSkip, 0, 1000000);
    ClampOption(options, Name::VerifyEndSectorsToSkip, 0, 1000000);
    ClampOption(options, Name::DisplayScreensaverSeconds, 1, 600);
    ClampOption(options, Name::AutoStartDelay, 3, std::numeric_limits<int>::max());

    if (!options.GetPerDeviceUserFields().empty() && !options.IsSet(Name::EnableJobPerDrive))
        options.SetBool(Name::EnableJobPerDrive, true);

    ApplyOperatingMode(options);

    if (options.IsSet(Name::TovImageName)) {
        const std::string name = options.GetString(Name::TovImageName);
        const std::size_t dot = name.find('.');
        if (dot != std::string::npos)
            options.SetString(Name::TovImageName, name.substr(0, dot));
    }
    NormalizeUncPathOption(options, Name::TovImagesPath);
    NormalizeUncPathOption(options, Name::TovDriversPath);
}

std::vector<std::string> OptionsLoader::CommandLineFaults(int argc, const char* const* argv)
{
    Options scratch;
    ParseCommandLine(scratch, argc, argv, false);
    const po::options_description& description = scratch.GetVocabulary()->Complete();
    std::vector<std::string> faults;
    for (const std::string& rejected : scratch.GetRejectedOptions()) {
        const std::size_t equals = rejected.find('=');
        const std::string name = rejected.substr(0, equals);
        // As it was typed ("--bogus", "-x", "word"), without any value.
        std::string shown = name;
        for (int i = 1; i < argc; ++i) {
            const std::string token = argv[i] ? argv[i] : "";
            if (Dashless(token) == rejected || Dashless(token).compare(0, name.size() + 1, name + "=") == 0) {
                shown = token.substr(0, token.find('='));
                break;
            }
        }
        const po::option_description* option = nullptr;
        try {
            option = description.find_nothrow(name, false, false, false);
        } catch (const po::error&) {
            option = nullptr;
        }
        // Told on the caller's terminal: whatever the token holds is written out.
        const QString named = Common::Trust::ConsoleText::Escaped(Q(shown));
        QString text;
        if (!option)
            text = OptionsTr("Unknown option: %1").arg(named);
        else if (equals == std::string::npos && option->semantic()->min_tokens() > 0)
            text = OptionsTr("The option %1 needs a value.").arg(named);
        else
            text = OptionsTr("The option %1 has a value it cannot take.").arg(named) + AcceptedValues(*option);
        faults.push_back(text.toStdString());
    }
    return faults;
}

bool OptionsLoader::ParseCommandLine(Options& options, int argc, const char* const* argv, bool overwrite)
{
    std::vector<std::string> tokens;
    for (int i = 1; i < argc; ++i)
        tokens.emplace_back(argv[i] ? argv[i] : "");
    return Parse(options, tokens, overwrite);
}

bool OptionsLoader::Parse(Options& options, const std::vector<std::string>& tokens, bool overwrite)
{
    std::vector<std::string> failures;
    bool parsed = false;
    try {
        const po::options_description& description = options.GetVocabulary()->Complete();

        std::vector<std::string> accepted;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            bool takesNext = false;
            const std::string failure = SyntaxFailure(description, tokens, i, takesNext);
            if (failure.empty()) {
                accepted.push_back(tokens[i]);
                if (takesNext)
                    accepted.push_back(tokens[++i]);
                continue;
            }
            qCDebug(lcOptions).noquote() << "Option parsing exception:" << Q(failure);
            options.AddRejectedOption(Dashless(tokens[i]));
            failures.push_back(failure);
        }

        const po::parsed_options all
            = po::command_line_parser(accepted).options(description).allow_unregistered().run();

        for (const std::string& token : po::collect_unrecognized(all.options, po::include_positional)) {
            const std::string text = Dashless(token);
            qCDebug(lcOptions).noquote() << "Unrecognized option:" << Q(text);
            options.AddRejectedOption(text);
        }

        ParsedValues collected;
        for (const po::option& option : all.options) {
            if (option.unregistered || option.string_key.empty()
                || !description.find_nothrow(option.string_key, false, false, false))
                continue;
            try {
                po::parsed_options single(&description);
                single.options.push_back(option);
                po::variables_map values;
                po::store(single, values);
                po::notify(values);
                for (const auto& [name, value] : values) {
                    const auto known = collected.find(name);
                    if (known == collected.end()) {
                        collected.emplace(name, value);
                    } else if (name == ListOptionName) {
                        // Each occurrence of the list option adds its element.
                        auto list = boost::any_cast<std::vector<std::string>>(known->second.value());
                        const auto& more = boost::any_cast<const std::vector<std::string>&>(value.value());
                        list.insert(list.end(), more.begin(), more.end());
                        known->second = Options::Value(boost::any(list), false);
                    }
                }
            } catch (const std::exception& error) {
                const std::string text
                    = option.value.empty() ? option.string_key : option.string_key + "=" + Str::Join(option.value, ",");
                qCDebug(lcOptions).noquote() << "Invalid value for option" << Q(text) << ":" << Q(Message(error));
                options.AddRejectedOption(text);
            }
        }

        MergeParsedValues(options, collected, overwrite);
        parsed = true;
        OptionValidation::ValidateOptions(options);
    } catch (const std::exception& error) {
        const std::string message = Message(error);
        qCDebug(lcOptions).noquote() << "Option parsing exception:" << Q(message);
        failures.push_back(message);
    }
    if (!failures.empty())
        options.SetLastError(Str::Join(failures, "\n"));
    // Secrets are decrypted after every parse that stored values, valid or not: a value
    // left in its "<enc>" form would otherwise be used as the secret itself.
    const bool decrypted = !parsed || options.DecryptSecretValues();
    return failures.empty() && decrypted;
}

void OptionsLoader::MergeParsedValues(Options& options, const ParsedValues& parsed, bool overwrite)
{
    for (const auto& [name, value] : parsed) {
        if (!overwrite && name != ListOptionName && options.IsSet(name))
            continue;
        Options::Value copy = value;
        if (IsLegacyLevelOption(name)) {
            if (const char* letter = boost::any_cast<char>(&value.value()))
                copy = Options::Value(boost::any(static_cast<char>(std::toupper(static_cast<unsigned char>(*letter)))),
                                      value.defaulted());
        }
        options.StoreValue(name, copy);
    }
}

std::vector<std::string> OptionsLoader::ConfigFileTokens(const std::string& text)
{
    std::vector<std::string> tokens;
    for (std::string line : Str::Split(text, '\n')) {
        line = Str::Trim(line, Str::WhiteSpace);
        // A "#" inside a word belongs to the value (patterns, passwords, URLs).
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '#' && (i == 0 || Str::WhiteSpace.find(line[i - 1]) != std::string_view::npos)) {
                line = Str::Trim(line.substr(0, i), Str::WhiteSpace);
                break;
            }
        }
        if (line.empty())
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            tokens.push_back("--" + line);
            continue;
        }
        tokens.push_back("--" + Str::Trim(line.substr(0, equals), Str::WhiteSpace) + "="
                         + Str::Trim(line.substr(equals + 1), Str::WhiteSpace));
    }
    return tokens;
}

bool OptionsLoader::ParseConfigFile(Options& options, const std::string& path, bool overwrite)
{
    return ReadConfigFile(options, path, overwrite, false, nullptr);
}

std::vector<std::string> OptionsLoader::SkippedConfigFiles()
{
    return SkippedFiles();
}

std::string OptionsLoader::NamedConfigFileFault()
{
    return NamedFileFault();
}

bool OptionsLoader::ReadConfigFile(Options& options, const std::string& path, bool overwrite, bool ownFolderOnly,
                                   std::string* unread)
{
    try {
        if (!FileSystem::Exists(path))
            return true;
        options.SetConfigFilePath(path);
        const QString native = winapi::PathMap::NativePath(Q(path));
        QString why;
        const int fd = ownFolderOnly ? Common::Trust::OwnFile::OpenForReadInOwnFolder(native, &why)
                                     : Common::Trust::OwnFile::OpenNamedForRead(native, &why);
        QByteArray content;
        if (fd < 0 || !Common::Trust::OwnFile::ReadSteeringFile(fd, MaxConfigFileBytes, content, &why)) {
            qCWarning(lcOptions).noquote() << "Options: The configuration file" << Q(path) << "cannot be read:" << why;
            const std::string fault
                = OptionsTr("The configuration file %1 cannot be read: %2.").arg(Q(path), why).toStdString();
            if (unread)
                *unread = fault;
            options.AppendLastError(fault);
            return false;
        }
        return Parse(options, ConfigFileTokens(content.toStdString()), overwrite);
    } catch (const std::exception& error) {
        const std::string message = Message(error);
        qCDebug(lcOptions).noquote() << "Error loading options from file:" << Q(path) << "--" << Q(message);
        options.SetLastError(message);
        return false;
    }
}

std::string OptionsLoader::ConfigFileText(const Options& options)
{
    // A line break (or any control character) in a value would add lines of its own to
    // the file, read back as further options: such an option is left out.
    std::vector<std::string> lines;
    // The file's own path names the file: written into it, the next start would read it
    // as an instruction to read that file again, wherever the file was moved.
    const std::string configPathPrefix = std::string(Name::ConfigPath) + '=';
    for (const std::string& line : options.EncryptedLines()) {
        if (Str::StartsWith(line, configPathPrefix))
            continue;
        const bool control = std::any_of(line.begin(), line.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7f;
        });
        if (control) {
            qCWarning(lcOptions).noquote() << "Option" << Q(line.substr(0, line.find('=')))
                                           << "holds a control character and is not written to the config file";
            continue;
        }
        lines.push_back(line);
    }
    return Str::Join(lines, "\r\n");
}

bool OptionsLoader::SaveToDirectory(const Options& options, const std::string& folder)
{
    const std::string configPath = options.GetConfigFilePath();
    QString fileName = QString::fromLatin1(ConfigFileName);
    if (!configPath.empty()) {
        const QString path = Q(configPath);
        fileName = path.mid(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
    }
    const QString target = QDir::toNativeSeparators(QDir::cleanPath(Q(folder) + QLatin1Char('/') + fileName));

    QSaveFile file(winapi::PathMap::NativePath(target));
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcOptions).noquote()
            << OptionsTr("Failed to open config file for writing: %1 (%2)").arg(target, file.errorString());
        return false;
    }
    const std::string text = ConfigFileText(options);
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (!file.commit()) {
        qCWarning(lcOptions).noquote()
            << OptionsTr("Error occurred while writing config file: %1 (%2)").arg(target, file.errorString());
        return false;
    }
    qCInfo(lcOptions).noquote() << "Config file saved to" << target;
    return true;
}

bool OptionsLoader::SaveNextToConfigFile(const Options& options)
{
    const std::string configPath = options.GetConfigFilePath();
    if (!configPath.empty() && FileSystem::Exists(configPath))
        return SaveToDirectory(options, FolderOf(configPath));
    return SaveToDirectory(options, FileSystem::GetHomeDirectory());
}

void OptionsLoader::NormalizeUncPathOption(Options& options, const std::string& name)
{
    if (!options.IsSet(name))
        return;
    const std::string path = options.GetString(name);
    if (Str::StartsWith(path, "//"))
        options.SetString(name, "\\\\" + path.substr(2));
}
