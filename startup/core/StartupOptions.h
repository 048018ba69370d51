#pragma once

#include <QString>
#include <QStringList>

#include <boost/program_options.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The start-up program's one option set: the command line first, then the options file
// the eraser leaves beside the program, then the defaults. Secret values arrive in the
// "<enc>" form and are held as plain text; file text encrypts them again.
class StartupOptions {
public:
    using ValueMap = std::map<QString, boost::program_options::variable_value>;

    static const QStringList SecretOptionNames;
    // Whether a name, as an options file's line gives it, names a secret: the parser takes a
    // unique beginning of a name for the whole name.
    static bool namesSecret(const QString& name);
    // An options file larger than this is refused unread.
    static constexpr qint64 MaxFileBytes = 1024 * 1024;
    static constexpr const char* ShortPayloadError = "StartupOptions::decryptValue payload too short";

    StartupOptions();

    // The process's option set.
    static StartupOptions& instance();

    // Never throws for bad input: failures end in lastError() and discardedTokens().
    void parse(int argc, const char* const argv[]);

    // Empty for a name without a value, and for a secret that could not be decrypted.
    QString value(const QString& name) const;
    bool flag(const QString& name) const;
    void setValue(const QString& name, const QString& value);
    void setFlag(const QString& name, bool value);

    QString configPath() const;
    QString lastError() const;
    QStringList discardedTokens() const;
    ValueMap values() const;

    // The options-file text: name order, secrets encrypted, no final line break.
    QString toString() const;
    // Rewrites the file that was read; nothing without one.
    void save() const;

    // Where the file is looked for, in order.
    static QStringList candidatePaths();

    // The tokens of options-file text, one per option line, in line order.
    static std::vector<std::string> fileTokens(const QString& text);
    bool configFileTokens(const QString& path);
    bool storeTokens(const std::vector<std::string>& tokens);

    static QString decryptValue(const QString& passphrase, const QString& payload);
    static QString encryptValue(const QString& passphrase, const QString& plaintext);
    static bool isEncrypted(const QString& text);

private:
    bool parseCommandLine(int argc, const char* const argv[]);
    void mergeValues(const boost::program_options::variables_map& parsed);
    void setDefaultFlag(const QString& name, bool value);
    bool decryptSecretValues();
    static void encryptSecretValues(ValueMap& values);
    static QStringList toLines(const ValueMap& values);
    void storeText(const QString& name, const QString& value);

    // The issue report reads the set on a pool thread while credentials may be written.
    mutable std::recursive_mutex m_lock;
    QString m_configPath;
    QString m_lastError;
    QStringList m_discardedTokens;
    std::shared_ptr<boost::program_options::options_description> m_allOptions;
    ValueMap m_values;
    // Secrets still in their "<enc>" text: written back as read, never handed out.
    std::set<QString> m_undecrypted;
};
