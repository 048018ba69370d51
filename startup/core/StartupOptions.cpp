/*
 * Merges settings from the command line and at most one options file into a single map in which
 * the first value stored for a name stays. Parsing runs in a fixed order: command line, first
 * usable candidate file, then default flags. Both sources become the same kind of tokens and take
 * one path that parses leniently, merges, and decrypts secrets in place. Secrets are therefore
 * plain in memory and are sealed again on a copy when the text is written out. A secret that fails
 * to decrypt keeps its encrypted text, is remembered by name and reads as empty. One lock guards
 * the shared state, and nested calls take it again.
 */
#include "startup/core/StartupOptions.h"

#include "common/Trust/OwnFile.h"

#include "reimaging/Crypto/lib/Base64.h"
#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/Data.h"
#include "reimaging/Crypto/lib/EncryptedValue.h"
#include "startup/core/StartupOptionNames.h"
#include "startup/core/WindowsPath.h"

#include <BuildSecrets.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <exception>

#include <unistd.h>

namespace po = boost::program_options;

namespace {

// The least number of bytes a decoded payload must have before decryptValue tries to open it.
constexpr std::uint64_t IvLength = 16;

QString secretValueKey()
{
    // Reading and writing both use this passphrase, which is what lets a saved file be read again
    // by a later run. The size is passed explicitly, so no terminator is needed.
    return QString::fromUtf8(BuildSecrets::SecretValuePassphrase.data(),
                             static_cast<qsizetype>(BuildSecrets::SecretValuePassphrase.size()));
}

// The eraser writes the share account encrypted although it is no secret here, so it is
// read in either form and written back plain.
bool isDecryptedOnReading(const QString& name)
{
    return StartupOptions::SecretOptionNames.contains(name)
        || name == QLatin1String(StartupOptionNames::DriverCaptureShareUser);
}

QString programFolder()
{
    // applicationDirPath needs an application object to work from.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before main's application object exists: a short-lived one only to ask.
    int argc = 1;
    // QCoreApplication keeps referring to argc and argv, so they are declared before the probe and
    // outlive it. The probe is gone on return, leaving main free to create its own object.
    char name[] = "startup";
    char* argv[] = { name, nullptr };
    QCoreApplication probe(argc, argv);
    return QCoreApplication::applicationDirPath();
}

QString inFolder(const QString& folder)
{
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + QLatin1String(StartupOptionNames::ConfigFileName));
}

std::shared_ptr<po::options_description> buildOptions()
{
    using namespace StartupOptionNames;
    // An option with an implicit value may be given without one: "--dry-run" alone means true. The
    // string options always need a value.
    po::options_description general("General Options");
    general.add_options()(Help, "Show the help screen")(DryRun, po::value<bool>()->implicit_value(true),
                                                        "Run without making any changes to the system")(
        CorvaneUrl, po::value<std::string>(), "Specify the Corvane Management Portal URL to connect to")(
        CorvaneUsername, po::value<std::string>(), "Specify the Corvane Management Portal account username")(
        CorvanePassword, po::value<std::string>(), "Specify the Corvane Management Portal account password")(
        CorvaneValidateRemoteCertificate, po::value<bool>()->implicit_value(true),
        "Sets whether or not the server's certificate is verified when connecting to the given management portal URL")(
        DriverCapturePath, po::value<std::string>(),
        "Specify the path where captured drivers should be saved/uploaded to")(
        DriverCaptureShareUser, po::value<std::string>(),
        "If 'driver-capture-path' points to a network share, specify the user account, if necessary")(
        DriverCaptureSharePassword, po::value<std::string>(),
        "If 'driver-capture-path' points to a network share, specify the account's password");
    po::options_description smartClient("MDOS Smart Client Options");
    smartClient.add_options()(MscServerIpAddress, po::value<std::string>(),
                              "Specify the MDOS Smart Client server's IP address")(
        MscBusinessId, po::value<std::string>(), "Specify the MDOS Smart Client business ID");
    // These four are parsed like the others but carry no help text.
    po::options_description hidden("");
    hidden.add_options()(ImageName, po::value<std::string>())(ReportUuid, po::value<std::string>())(
        InstallDpk, po::value<bool>()->implicit_value(true))(UseCitizenshipLicense,
                                                             po::value<bool>()->implicit_value(true));
    // add copies each group, so the three local groups may end with this function.
    auto all = std::make_shared<po::options_description>();
    all->add(general).add(smartClient).add(hidden);
    return all;
}

// Boost fills an error's placeholders ("%value%") until none is left, so a value that
// holds its own placeholder would never let what() return. The texts put into the message
// have their "%" turned into "?" first, as the eraser's reader does.
class SafeErrorText : public po::error_with_option_name {
public:
    static QString of(std::exception& e)
    {
        // m_substitutions is protected in Boost's class. Deriving from it gives access through a
        // member pointer, which then works on any error of the base type, so no SafeErrorText
        // object is ever needed. The exception itself is changed, hence the non-const parameter: a
        // value "50%" is shown as "50?".
        if (auto* named = dynamic_cast<po::error_with_option_name*>(&e)) {
            for (auto& substitution : named->*(&SafeErrorText::m_substitutions))
                std::replace(substitution.second.begin(), substitution.second.end(), '%', '?');
        }
        return QString::fromUtf8(e.what());
    }
};

// A boolean named alone means true and takes no following word: Debian's Boost would take
// a following "false" as its value, so the bare name is given its implicit value here.
std::vector<std::string> withBareBooleansSet(const std::vector<std::string>& tokens, const po::options_description& all)
{
    std::vector<std::string> result;
    for (const std::string& token : tokens) {
        std::string rewritten = token;
        // The size check leaves a lone "--" as it is, and a token with "=" already has its value.
        if (token.size() > 2 && token.compare(0, 2, "--") == 0 && token.find('=') == std::string::npos) {
            try {
                const po::option_description* option = all.find_nothrow(token.substr(2), true);
                // Zero to one tokens is the mark of an option with an implicit value. "--dry-run"
                // becomes "--dry-run=1", and a "false" after it is left as a stray word that
                // storeTokens reports. "--help" takes no value and the string options need one, so
                // both stay unchanged. The lookup accepts shortened names, as the parser does.
                if (option && option->semantic()->min_tokens() == 0 && option->semantic()->max_tokens() == 1)
                    rewritten = token + "=1";
            } catch (const std::exception&) {
                // An ambiguous name: the parse itself reports it.
            }
        }
        result.push_back(rewritten);
    }
    return result;
}

} // namespace

// A name listed here is decrypted on reading, encrypted on writing and treated as secret by
// namesSecret. An option that holds a new kind of secret has to be added here to get all three.
const QStringList StartupOptions::SecretOptionNames = {
    QLatin1String(StartupOptionNames::CorvanePassword),
    QLatin1String(StartupOptionNames::MscServerIpAddress),
    QLatin1String(StartupOptionNames::MscBusinessId),
    QLatin1String(StartupOptionNames::DriverCaptureSharePassword),
};

bool StartupOptions::namesSecret(const QString& name)
{
    if (name.isEmpty())
        return false;
    if (SecretOptionNames.contains(name))
        return true;
    // Built on the first call that gets this far and kept, separate from the set that the instance
    // parses with.
    static const std::shared_ptr<po::options_description> known = buildOptions();
    // An exact option name that is not in the secret list is settled here, before the test for
    // shortened names.
    if (known->find_nothrow(name.toStdString(), false))
        return false;
    // The parser accepts shortened names, so the start of a secret's name counts as secret.
    // "driver-capture-share" could mean the user or the password, and is treated as secret because
    // one of them is.
    return std::any_of(SecretOptionNames.begin(), SecretOptionNames.end(), [&name](const QString& secret) {
        return secret.startsWith(name);
    });
}

StartupOptions::StartupOptions()
    : m_allOptions(buildOptions())
{
}

StartupOptions& StartupOptions::instance()
{
    static StartupOptions options;
    return options;
}

void StartupOptions::parse(int argc, const char* const argv[])
{
    // Held for the whole parse. configFileTokens and storeTokens lock again on the same thread, so
    // the mutex has to be a recursive one.
    std::lock_guard lock(m_lock);
    // The command line goes first because mergeValues keeps what is already there:
    // "--dry-run=false" here wins over "dry-run=true" in the file. A failure is logged, and the
    // file is still tried.
    if (!parseCommandLine(argc, argv))
        qDebug() << "Options: Failed to parse command line options";

    QString found;
    for (const QString& candidate : candidatePaths()) {
        const QString native = WindowsPath::native(candidate);
        // exists follows a link and is false for a dangling one. The second test lets such a link
        // reach the open below, so that the reason for skipping it is logged.
        if (!QFileInfo::exists(native) && !QFileInfo(native).isSymLink())
            continue;
        // A folder anyone may write (the temporary one, a shared current folder) is anyone's:
        // a file planted there, or reached through a link, would choose this run's settings.
        QString why;
        const int fd = Common::Trust::OwnFile::OpenForReadInOwnFolder(native, &why);
        if (fd < 0) {
            qDebug().noquote() << "Options: Skipped" << candidate << "-" << why;
            continue;
        }
        ::close(fd);
        // The first candidate that opens ends the search, even if its content later fails to
        // parse. The descriptor was just a probe, as configFileTokens opens the file again with
        // the same checks.
        found = candidate;
        break;
    }
    if (found.isEmpty())
        qDebug() << "Options: No configuration file found";
    else if (!configFileTokens(found))
        qDebug() << "Options: Failed to parse config file:" << found;

    // Defaults come last and fill only names that are still unset. A rejected value counts as
    // unset: "dry-run=maybe" is discarded, so the run becomes a dry run. The
    // use-citizenship-license flag gets no default and reads as false.
    setDefaultFlag(QLatin1String(StartupOptionNames::DryRun), true);
    setDefaultFlag(QLatin1String(StartupOptionNames::InstallDpk), true);
    setDefaultFlag(QLatin1String(StartupOptionNames::CorvaneValidateRemoteCertificate), true);
}

QStringList StartupOptions::candidatePaths()
{
    // Listed by priority, since parse stops at the first usable file: one beside the program hides
    // one in the home folder. The drive root is joined without a separator, so it must end in one.
    return {
        inFolder(programFolder()),
        inFolder(QDir::homePath()),
        inFolder(QDir::currentPath()),
        WindowsPath::systemDriveRoot() + QLatin1String(StartupOptionNames::ConfigFileName),
        inFolder(QDir::tempPath()),
    };
}

bool StartupOptions::parseCommandLine(int argc, const char* const argv[])
{
    std::vector<std::string> tokens;
    // Starts at 1 to skip the program name. An empty list is fine and stores nothing.
    for (int i = 1; i < argc; ++i)
        tokens.emplace_back(argv[i]);
    return storeTokens(tokens);
}

std::vector<std::string> StartupOptions::fileTokens(const QString& text)
{
    std::vector<std::string> tokens;
    // Each line becomes a command-line token, so that the file and the command line share
    // storeTokens. "image-name = Lab 11 # test" gives "--image-name=Lab 11".
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        QString line = raw.trimmed();
        // The first "#" ends the line wherever it stands, also inside a value: "a=b#c" gives
        // "--a=b".
        const qsizetype comment = line.indexOf(QLatin1Char('#'));
        if (comment >= 0)
            line = line.left(comment).trimmed();
        if (line.isEmpty())
            continue;
        // Only the first "=" splits, so Base64 padding at the end of a value survives: "a=b=="
        // gives "--a=b==". A line without "=" becomes a bare name, which switches a boolean option
        // on.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString token = equals < 0
            ? QStringLiteral("--%1").arg(line)
            : QStringLiteral("--%1=%2").arg(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        tokens.push_back(token.toStdString());
    }
    return tokens;
}

bool StartupOptions::configFileTokens(const QString& path)
{
    std::lock_guard lock(m_lock);
    const QString native = WindowsPath::native(path);
    // A file that does not exist is no error, and the stored path stays as it was.
    if (!QFileInfo::exists(native))
        return true;
    // Set before the file is opened, so it also names a file that is then refused or fails to
    // parse. save writes to this path, and the issue report reads from it.
    m_configPath = path;
    try {
        QString why;
        const int fd = Common::Trust::OwnFile::OpenForReadInOwnFolder(native, &why);
        QFile file;
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
            // QFile takes over the descriptor only when its open succeeds. After a failure it
            // still belongs to this function and must be closed here.
            if (fd >= 0)
                ::close(fd);
            qDebug().noquote() << "Options: Refused" << path << "-" << why;
            return false;
        }
        // Bounded before parsing: the option parser's time grows with a value's length.
        const QByteArray bytes = file.read(MaxFileBytes + 1);
        // Asking for one byte more than the limit tells a file of exactly MaxFileBytes, which is
        // accepted, from a larger one without reading the rest.
        if (bytes.size() > MaxFileBytes) {
            qDebug() << "Options: Refused" << path << "- larger than 1 MiB";
            return false;
        }
        return storeTokens(fileTokens(QString::fromUtf8(bytes)));
    } catch (std::exception& e) {
        m_lastError = SafeErrorText::of(e);
        qDebug() << "Error loading options from file:" << path << "--" << qPrintable(m_lastError);
        return false;
    }
}

bool StartupOptions::storeTokens(const std::vector<std::string>& tokens)
{
    std::lock_guard lock(m_lock);
    try {
        // Unknown names are let through so that they do not stop the parse. They are collected
        // below together with stray words.
        const po::parsed_options parsed = po::command_line_parser(withBareBooleansSet(tokens, *m_allOptions))
                                              .options(*m_allOptions)
                                              .allow_unregistered()
                                              .run();
        for (const std::string& unrecognized : po::collect_unrecognized(parsed.options, po::include_positional)) {
            QString token = QString::fromStdString(unrecognized);
            if (token.startsWith(QLatin1String("--")))
                token.remove(0, 2);
            // A misspelt secret would otherwise show its value in the log and the window.
            const qsizetype equals = token.indexOf(QLatin1Char('='));
            if (equals >= 0)
                token = token.left(equals) + QLatin1String("=<REDACTED>");
            qDebug() << "Unrecognized option:" << token;
            m_discardedTokens.append(token);
        }

        // Option by option, so that a bad value costs only its own option.
        po::variables_map source;
        for (const po::option& option : parsed.options) {
            // Unknown options and stray words were reported above and are not stored. For the
            // rest, the parser has already completed a shortened name to the full one.
            if (option.unregistered || option.string_key.empty()
                || !m_allOptions->find_nothrow(option.string_key, false))
                continue;
            // Rebuilds the option as tokens of its own, so that it can be parsed apart from the
            // others. An empty value list means that the name stood alone.
            std::vector<std::string> own;
            if (option.value.empty())
                own.push_back("--" + option.string_key);
            for (const std::string& value : option.value)
                own.push_back("--" + option.string_key + "=" + value);
            try {
                po::variables_map one;
                po::store(po::command_line_parser(own).options(*m_allOptions).run(), one);
                po::notify(one);
                // insert does not overwrite, so when an option is repeated the first valid value
                // stays: "--image-name=a --image-name=b" keeps "a". Parsing each one alone also
                // avoids Boost's error for repeated options.
                for (const auto& entry : one)
                    source.insert(entry);
            } catch (std::exception& e) {
                const QString name = QString::fromStdString(option.string_key);
                QStringList values;
                for (const std::string& value : option.value)
                    values.append(QString::fromStdString(value));
                const QString text
                    = values.isEmpty() ? name : QStringLiteral("%1=%2").arg(name, values.join(QLatin1Char(',')));
                qDebug() << "Invalid value for option" << text << ":" << qPrintable(SafeErrorText::of(e));
                m_discardedTokens.append(text);
            }
        }
        mergeValues(source);
    } catch (std::exception& e) {
        m_lastError = SafeErrorText::of(e);
        qDebug() << "Option parsing exception:" << qPrintable(m_lastError);
        return false;
    }
    // Covers the whole map, not just the tokens of this call. False means that a secret could not
    // be decrypted; the values are merged all the same.
    return decryptSecretValues();
}

void StartupOptions::mergeValues(const po::variables_map& parsed)
{
    for (const auto& [name, value] : parsed) {
        const QString key = QString::fromStdString(name);
        // An existing entry is left alone, which gives the source parsed first its priority.
        if (m_values.find(key) == m_values.end())
            m_values.emplace(key, value);
    }
}

void StartupOptions::setDefaultFlag(const QString& name, bool value)
{
    // The last argument marks the value as not defaulted. toLines skips defaulted values, so
    // without it these flags would be missing from the saved file.
    if (m_values.find(name) == m_values.end())
        m_values.emplace(name, po::variable_value(boost::any(value), false));
}

bool StartupOptions::decryptSecretValues()
{
    // Each secret on its own: one damaged value must not keep the others encrypted.
    bool decrypted = true;
    for (auto& [name, value] : m_values) {
        // Names that failed before are not tried again. The type is checked because as() throws
        // when the stored type differs.
        if (!isDecryptedOnReading(name) || m_undecrypted.count(name) || value.empty()
            || value.value().type() != typeid(std::string))
            continue;
        const QString text = QString::fromStdString(value.as<std::string>());
        // A plain value is accepted as it is, so a file may hold a secret in either form.
        if (!isEncrypted(text))
            continue;
        try {
            // What follows the first ">" is the payload. The decrypted text replaces the stored
            // value, so value() returns it plain.
            value = po::variable_value(
                boost::any(decryptValue(secretValueKey(), text.mid(text.indexOf(QLatin1Char('>')) + 1)).toStdString()),
                false);
        } catch (const std::exception& e) {
            // The encrypted text stays in the map, to be written back unchanged, while this mark
            // makes value() return an empty string until setValue stores a new one.
            m_undecrypted.insert(name);
            m_lastError = QStringLiteral("%1: %2").arg(name, QString::fromUtf8(e.what()));
            qDebug() << "Option parsing exception:" << name << e.what();
            decrypted = false;
        }
    }
    return decrypted;
}

bool StartupOptions::isEncrypted(const QString& text)
{
    const QLatin1String prefix(CorvaneCrypto::EncryptedValue::Prefix.data(),
                               static_cast<qsizetype>(CorvaneCrypto::EncryptedValue::Prefix.size()));
    // The first "<" opens the text and the first ">" closes exactly "enc".
    return text.startsWith(QLatin1Char('<')) && text.indexOf(QLatin1Char('>')) == prefix.size() - 1
        && text.startsWith(prefix);
}

QString StartupOptions::decryptValue(const QString& passphrase, const QString& payload)
{
    const std::string key = passphrase.toUtf8().toStdString();
    const CorvaneCrypto::Data sealed = CorvaneCrypto::base64Decode(payload.toUtf8().toStdString());
    // Throws for a decoded payload of 15 bytes and goes on with 16. decryptSecretValues catches
    // this along with errors from decoding or opening, so a damaged value affects its own option
    // only.
    if (sealed.size < IvLength)
        throw CorvaneCrypto::CorvaneCryptoException(ShortPayloadError);
    const CorvaneCrypto::Data plain = CorvaneCrypto::EncryptedValue::open(key, sealed);
    return QString::fromUtf8(reinterpret_cast<const char*>(plain.bytes), static_cast<qsizetype>(plain.size));
}

QString StartupOptions::encryptValue(const QString& passphrase, const QString& plaintext)
{
    // The prefix is not added here; encryptSecretValues puts it in front.
    const QByteArray plain = plaintext.toUtf8();
    return QString::fromStdString(CorvaneCrypto::EncryptedValue::encrypt(
        passphrase.toUtf8().toStdString(),
        std::string_view(plain.constData(), static_cast<std::size_t>(plain.size()))));
}

void StartupOptions::encryptSecretValues(ValueMap& values)
{
    // Changes the map it is given. toString passes a copy, so the values in memory stay plain.
    for (auto& [name, value] : values) {
        if (!SecretOptionNames.contains(name) || value.empty() || value.value().type() != typeid(std::string))
            continue;
        const QString text = QString::fromStdString(value.as<std::string>());
        // A value that could not be decrypted on reading is written back as it was.
        if (text.isEmpty() || isEncrypted(text))
            continue;
        const QString sealed = QString::fromStdString(std::string(CorvaneCrypto::EncryptedValue::Prefix))
            + encryptValue(secretValueKey(), text);
        value = po::variable_value(boost::any(sealed.toStdString()), false);
    }
}

QStringList StartupOptions::toLines(const ValueMap& values)
{
    QStringList lines;
    for (const auto& [name, value] : values) {
        // Defaulted values and empty texts produce no line. Only booleans and strings are written,
        // so an option of another type would need a branch of its own here.
        if (value.empty() || value.defaulted())
            continue;
        if (value.value().type() == typeid(bool)) {
            lines.append(
                QStringLiteral("%1=%2").arg(name, value.as<bool>() ? QStringLiteral("true") : QStringLiteral("false")));
        } else if (value.value().type() == typeid(std::string)) {
            const QString text = QString::fromStdString(value.as<std::string>());
            if (!text.isEmpty())
                lines.append(QStringLiteral("%1=%2").arg(name, text));
        }
    }
    return lines;
}

QString StartupOptions::toString() const
{
    // values() copies under the lock, and the encryption then works on that copy without holding
    // it.
    ValueMap copy = values();
    encryptSecretValues(copy);
    return toLines(copy).join(QLatin1Char('\n'));
}

void StartupOptions::save() const
{
    const QString path = configPath();
    // With no file read in this run there is nowhere to write, and the call ends without a
    // message.
    if (path.isEmpty())
        return;
    const QString text = toString();
    QFile file(WindowsPath::native(path));
    // The old content is replaced as a whole: comments and unknown options in the file are lost,
    // and values from the command line are written along with the rest.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qWarning() << QCoreApplication::translate("Options", "Failed to open config file for writing: %1 (%2)")
                          .arg(path, file.errorString());
        return;
    }
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << text;
    // Pushes the buffered text to the file first, since a write error would otherwise not show in
    // the check that follows.
    out.flush();
    if (file.error() != QFileDevice::NoError)
        qWarning() << QCoreApplication::translate("Options", "Error occurred while writing config file: %1 (%2)")
                          .arg(path, file.errorString());
    else
        qInfo() << "Config file saved to" << path;
}

QString StartupOptions::value(const QString& name) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_values.find(name);
    // An unknown name, a value never set and a secret that failed to decrypt all read as empty.
    // Ask only for text options here: as() throws on a stored boolean.
    if (it == m_values.end() || it->second.empty() || m_undecrypted.count(name))
        return {};
    return QString::fromStdString(it->second.as<std::string>());
}

bool StartupOptions::flag(const QString& name) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_values.find(name);
    // A missing flag reads as false, so before parse has run even the flags that default to true
    // are off. A text option asked for here makes as() throw.
    if (it == m_values.end() || it->second.empty())
        return false;
    return it->second.as<bool>();
}

void StartupOptions::storeText(const QString& name, const QString& value)
{
    // Takes no lock itself, so the caller must hold it. Replaces an existing value, unlike
    // mergeValues.
    m_values[name] = po::variable_value(boost::any(value.toStdString()), false);
}

void StartupOptions::setValue(const QString& name, const QString& value)
{
    std::lock_guard lock(m_lock);
    storeText(name, value);
    // Without this, value() would go on returning an empty string for a secret whose earlier text
    // could not be decrypted.
    m_undecrypted.erase(name);
}

void StartupOptions::setFlag(const QString& name, bool value)
{
    std::lock_guard lock(m_lock);
    // Overwrites what was parsed, unlike setDefaultFlag, and stores a real boolean because flag()
    // reads no other type.
    m_values[name] = po::variable_value(boost::any(value), false);
}

QString StartupOptions::configPath() const
{
    std::lock_guard lock(m_lock);
    return m_configPath;
}

QString StartupOptions::lastError() const
{
    std::lock_guard lock(m_lock);
    return m_lastError;
}

QStringList StartupOptions::discardedTokens() const
{
    std::lock_guard lock(m_lock);
    // Holds rejected and unknown tokens from the command line and the file together, in the order
    // they were met.
    return m_discardedTokens;
}

StartupOptions::ValueMap StartupOptions::values() const
{
    std::lock_guard lock(m_lock);
    // Returns a copy, so a caller can change or walk through it without the lock and without
    // touching the stored options.
    return m_values;
}
