#pragma once

#include "builder/image/DestinationType.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Options;

enum class ParseStatus : quint8 {
    Continue = 0,
    Error = 1,
    ShowVersion = 2,
    ShowHelp = 3,
};

struct ParseResult {
    ParseStatus status = ParseStatus::Continue;
    // Only with Error.
    std::optional<QString> message;
};

// The builder's command line: one command word, then that command's own options, read
// into the options record in a fixed order that stops at the first problem.
class CommandLineParser {
public:
    CommandLineParser();

    void setApplicationDescription(const QString& description);
    // Any argument beyond the program path makes a console run; none returns Continue
    // at once. Fields are written as they are read, so an Error can leave some filled.
    ParseResult parse(const QStringList& arguments, Options& options);
    // The command's own help once it is known, else the general one.
    QString helpText() const;
    // Print to standard output and end the process with 0.
    [[noreturn]] void showHelp();
    [[noreturn]] void showVersion();

private:
    struct CommandOption {
        const QCommandLineOption* option;
        bool required;
    };

    ParseResult validate(Options& options);
    bool isCommandOption(const QCommandLineOption& option) const;
    bool isRequired(const QCommandLineOption& option) const;
    ParseResult helpOrVersionRequested() const;
    // The option's value, or the missing-value message when it is empty or starts
    // with a dash.
    bool readValue(const QCommandLineOption& option, QString& value, ParseResult& failure) const;
    bool isSet(const QCommandLineOption& option) const;

    QCommandLineParser m_parser;
    QList<CommandOption> m_commandOptions;
    QCommandLineOption m_architecture;
    QCommandLineOption m_config;
    QCommandLineOption m_loadConfig;
    QCommandLineOption m_destination;
    QCommandLineOption m_driver;
    QCommandLineOption m_file;
    QCommandLineOption m_help;
    QCommandLineOption m_source;
    QCommandLineOption m_fallbackSource;
    QCommandLineOption m_productIndex;
    QCommandLineOption m_includeSystemDrivers;
    QCommandLineOption m_includeWifi;
    QCommandLineOption m_wifiSsid;
    QCommandLineOption m_wifiPassword;
    QCommandLineOption m_wifiAuth;
    QCommandLineOption m_wifiEnc;
    QCommandLineOption m_reboot;
    QCommandLineOption m_version;
};

// The text "One of the option flags (" the option's names, each with its dashes and
// quoted, joined by " / ", ") have been set but no value was provided.".
QString missingValueMessage(const QCommandLineOption& option);
// "wim" 1, "iso" 2, "usb" 3, "system" 4 in any case, else None.
DestinationType parseDestinationType(const QString& text);
