#pragma once

#include <QJsonObject>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcWinapiMachine)

namespace winapi {

// The machine the stand-in simulates: a folder named by WINAPI_MACHINE, or a demo
// machine under the temporary folder. Its machine.json says what kind of computer it
// is and which real actions it may take on this host; the rest of the folder holds the
// simulated state (drives/X/, registry/, tools/, wmi/, efivars/, state/, events.log).
//
// machine.json keys read here (other areas read their own files, such as drives.json):
//   "name"               text shown in logs
//   "winpe"              true: the Windows PE detection key exists (default false)
//   "firmware"           "uefi" or "bios" (default "uefi")
//   "s3"                 whether the machine can suspend to RAM (default true)
//   "timeZone"           Windows time-zone key name until one is set (default: this host's zone)
//   "allow"              real actions on this computer: "power", "clock", "timezone", "efivars"
//   "withheldPrivileges" privilege names the process token lacks, e.g. "SeShutdownPrivilege"
//   "dmi"                firmware table texts by the names of /sys/class/dmi/id files
//                        ("product_serial": "..."), read instead of this host's (HostTree)
// Read by the start-up program itself:
//   "networkCheckAddress" "address:port" its network check connects to instead of the
//                        build's TOV_NETWORK_CHECK_ADDRESS, e.g. a loopback listener
class Machine {
public:
    static constexpr const char* EnvironmentVariable = "WINAPI_MACHINE";
    static constexpr const char* DescriptionFile = "machine.json";
    static constexpr const char* EventsFile = "events.log";
    static constexpr const char* FirmwareTablesKey = "dmi";
    // The demo machine's options file, which the run script names to the eraser.
    static constexpr const char* DemoOptionsFile = "qjv-options.cfg";

    // The machine in force; loaded on first use. Holders keep a consistent view even
    // while a reload swaps in another machine.
    static std::shared_ptr<const Machine> Current();

    // Re-reads WINAPI_MACHINE and the description, then runs the reload hooks, so
    // areas that cache machine state (drives, hives) drop it.
    static void Reload();
    static int AddReloadHook(std::function<void()> hook);
    static void RemoveReloadHook(int id);

    // The built-in machine's folder, used when WINAPI_MACHINE is not set.
    static QString DemoRoot();

    // Why the folder asked for is not used, naming it and the fix; empty when it is. A
    // refused machine is an empty private folder, so nothing planted is read or run.
    QString Problem() const { return m_problem; }

    QString Root() const { return m_root; }
    // root/<relative>, the folder created when missing.
    QString Folder(const QString& relative) const;
    QString DriveFolder(QChar letter) const;
    QString ToolsFolder() const { return Folder(QStringLiteral("tools")); }
    QString RegistryFolder() const { return Folder(QStringLiteral("registry")); }
    QString WmiFolder() const { return Folder(QStringLiteral("wmi")); }
    QString EfivarsFolder() const { return Folder(QStringLiteral("efivars")); }
    QString StateFolder() const { return Folder(QStringLiteral("state")); }

    QJsonObject Description() const { return m_description; }
    QString Name() const;
    bool IsWinPE() const;
    bool IsUefi() const;
    bool SupportsS3() const;
    // Whether the description lets the named action ("power", "clock", "timezone",
    // "efivars", ...) reach this computer instead of the simulation.
    bool AllowsRealAction(const QString& action) const;
    // Privileges the process token lacks on this machine.
    bool IsPrivilegeWithheld(const QString& privilege) const;

    // One line per simulated action with an effect outside the process.
    void AppendEvent(const QString& area, const QString& text) const;
    QStringList Events() const;

    // A file of a machine folder that says what the stand-in does (its description, its
    // drives, its state, its certificates, its faults): read only when it is this user's
    // own regular file that no one else may write, else empty, with why logged and said on
    // standard error. Empty, silently, when it is missing.
    static QByteArray ReadOwnFile(const QString& path);
    // The same rule for a machine file that is opened by name elsewhere (a registry hive, a
    // tool to run): false, with why said as ReadOwnFile says it, unless it may be used;
    // false, silently, when it is missing.
    static bool IsOwnFile(const QString& path);
    // The rule for a tool of the machine, which is run: the program it is, or a link's
    // target, is this user's or the system's and no one else may write it. False, said as
    // above, otherwise; false, silently, when it is missing.
    static bool IsSafeTool(const QString& path);
    // Where the line about a machine file passed over goes besides the log, once for each
    // file and reason: standard error, unless a program that keeps its caller's standard
    // error apart names its own writer here.
    static void SetPassedOverSink(std::function<void(const QString&)> sink);
    // Every such line said so far, in order: a program logs those said before its log opened.
    static QStringList PassedOver();

    // Small JSON state files under state/ (power scheme, clock, time zone, ...), read as
    // ReadOwnFile reads.
    QJsonObject ReadState(const QString& name) const;
    bool WriteState(const QString& name, const QJsonObject& state) const;

    ~Machine();

private:
    Machine(QString root, QJsonObject description);
    static std::shared_ptr<const Machine> Load();
    static std::shared_ptr<const Machine> Refused(const QString& problem);
    static void CreateDemo(const QString& root);

    QString m_root;
    QJsonObject m_description;
    QString m_problem;
};

} // namespace winapi
