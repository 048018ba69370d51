/*
 * Checks how the requirements task judges TPM 2.0 and Secure Boot on simulated machines, and what
 * follows from the user's answer. A JSON description and a firmware variable shape each
 * TestMachine, and QuickCheck runs the real task while recording its dialog requests. If something
 * is missing on Windows 11, the run returns with a dialog request and no result; onDialogAccepted
 * or onDialogRejected then brings the Finished or Error signal. The fixture shares one software
 * TPM among its tests, while the plain tests do without it. The last test covers how the Windows
 * version is found when the WindowsInfo does not settle it.
 */
#include "startup/tasks/SystemRequirementsCheck.h"

#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"
#include "startup/core/WindowsInfo.h"

#include "support/LogCapture.h"
#include "support/SoftwareTpm.h"
#include "support/StartupTaskRun.h"
#include "support/TestMachine.h"

#include "winapi/machine/DemoTools.h"
#include "winapi/registry/Registry.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using Kind = StartupTaskRun::Signal::Kind;
// The vendor GUID of the UEFI global variables. A firmware variable is identified by name and GUID
// together, so SecureBoot must be stored under this one.
constexpr char SecureBootGuid[] = "8be4df61-93ca-11d2-aa0d-00e098032b8c";

struct Dialog {
    QString version;
    QStringList missing;
    bool allowContinue = false;
};

// The task without its minimum wait, its dialog requests recorded.
class QuickCheck : public SystemRequirementsCheck {
public:
    explicit QuickCheck(const WindowsInfo* windows)
        : SystemRequirementsCheck(windows)
    {
        // Removes the wait that would otherwise stretch each of the many runs below.
        m_minimumDuration = 0;
        QObject::connect(
            this, &SystemRequirementsCheck::systemRequirementsDialog, this,
            [this](const QString& version, const QStringList& missing, bool allowContinue) {
                // The direct connection runs this on whichever thread emits the signal, while the
                // test reads the list from its own. The lock keeps the two apart, and no event
                // loop is needed for the request to be recorded.
                std::lock_guard<std::mutex> guard(m_dialogsLock);
                m_dialogs.push_back({ version, missing, allowContinue });
            },
            Qt::DirectConnection);
    }
    // Returns a copy made under the lock, so the caller can look through it while the task may
    // still add to the list.
    std::vector<Dialog> dialogs() const
    {
        std::lock_guard<std::mutex> guard(m_dialogsLock);
        return m_dialogs;
    }

private:
    mutable std::mutex m_dialogsLock;
    std::vector<Dialog> m_dialogs;
};

// Hands out a reference to static storage, so the options outlive the call and any run that uses
// them. Index 0 holds the live options and index 1 those of the dry run; repeated calls set the
// same flag to the same value.
const StartupOptions& Options(bool dryRun)
{
    static StartupOptions options[2];
    options[dryRun].setFlag(QLatin1String(StartupOptionNames::DryRun), dryRun);
    return options[dryRun];
}

// Only the major version and the edition are filled in; the other fields keep their defaults. The
// major version is text, which lets a test pass one the task does not know.
WindowsInfo Windows(const QString& major)
{
    WindowsInfo windows;
    windows.majorVersion = major;
    windows.isPro = true;
    return windows;
}

enum class Tpm { None, Two };
enum class Firmware { SecureBootOn, SecureBootOff, Bios };

// A machine with the TPM, firmware and withheld privileges asked for.
QJsonObject Description(const SoftwareTpm* tpm, Firmware firmware, bool withholdPrivilege = false)
{
    // Secure Boot off and on both give "uefi" here, since their difference lies in the variable
    // written by SetSecureBoot. A null tpm leaves the "tpm" entry out, which is how a machine
    // without a TPM is described.
    QJsonObject description { { "hardwareSource", "fixtures" },
                              { "firmware", firmware == Firmware::Bios ? "bios" : "uefi" } };
    if (tpm)
        description.insert("tpm", QJsonObject { { "tcti", tpm->Tcti() } });
    if (withholdPrivilege)
        description.insert("withheldPrivileges", QJsonArray { "SeSystemEnvironmentPrivilege" });
    return description;
}

// Must follow the construction of the machine and precede the run. The variable is a single byte,
// 1 for on and 0 for off; a BIOS machine gets no variable at all.
void SetSecureBoot(const TestMachine& machine, Firmware firmware)
{
    if (firmware != Firmware::Bios) {
        ASSERT_TRUE(machine.AddFirmwareVariable(QStringLiteral("SecureBoot"), QLatin1String(SecureBootGuid),
                                                QByteArray(1, firmware == Firmware::SecureBootOn ? '\x01' : '\x00')));
    }
}

class SystemRequirementsCheckTest : public ::testing::Test {
protected:
    // Starts the software TPM once for the whole suite. A failure is kept as text instead of being
    // reported here, so that SetUp can skip each test with the reason.
    static void SetUpTestSuite()
    {
        tpm = new SoftwareTpm;
        if (!tpm->Start())
            tpmProblem = tpm->Error().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete tpm;
        tpm = nullptr;
    }
    void SetUp() override
    {
        if (!tpmProblem.empty())
            GTEST_SKIP() << "swtpm cannot run here: " << tpmProblem;
    }

    // Static because the suite functions run without a fixture object. An empty tpmProblem means
    // that the TPM started.
    static inline SoftwareTpm* tpm = nullptr;
    static inline std::string tpmProblem;
};

// Each row builds a new machine and task. The first row shows that Windows 10 passes with neither
// feature; the others, on Windows 11, list what the dialog must name, with the TPM before Secure
// Boot.
TEST_F(SystemRequirementsCheckTest, Windows11NeedsTpm20AndSecureBoot)
{
    struct Case {
        const char* what;
        const char* major;
        Tpm tpm;
        Firmware firmware;
        std::optional<QStringList> missing; // none: the task passes
    };
    const Case cases[] = {
        { "Windows 10 without either passes", "10", Tpm::None, Firmware::SecureBootOff, std::nullopt },
        { "Windows 11 with both passes", "11", Tpm::Two, Firmware::SecureBootOn, std::nullopt },
        { "Secure Boot off", "11", Tpm::Two, Firmware::SecureBootOff, QStringList { "SecureBoot" } },
        { "no TPM", "11", Tpm::None, Firmware::SecureBootOn, QStringList { "TPM 2.0" } },
        { "neither", "11", Tpm::None, Firmware::SecureBootOff, QStringList { "TPM 2.0", "SecureBoot" } },
        { "a BIOS machine has no Secure Boot", "11", Tpm::Two, Firmware::Bios, QStringList { "SecureBoot" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMachine machine(Description(c.tpm == Tpm::Two ? tpm : nullptr, c.firmware));
        SetSecureBoot(machine, c.firmware);
        // The task is given a pointer to this object, so it is declared first and is destroyed
        // after the task.
        const WindowsInfo windows = Windows(QLatin1String(c.major));
        QuickCheck task(&windows);
        StartupTaskRun run(task);
        LogCapture log;
        ASSERT_TRUE(run.Run(Options(false)));
        const auto seen = run.Signals();
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen[0].primary, "Checking system requirements...");
        EXPECT_EQ(seen[1].kind, Kind::Update);
        EXPECT_EQ(seen[1].secondary,
                  QStringLiteral("Verifying hardware security features for Windows %1").arg(QLatin1String(c.major)));
        EXPECT_FALSE(run.Has(Kind::Error));
        // Holds for each row, Windows 10 included: the TPM is looked up and logged even where its
        // absence does not matter.
        EXPECT_TRUE(log.Contains(QStringLiteral("  TPM 2.0: %1").arg(c.tpm == Tpm::Two ? "Present" : "Missing")));
        EXPECT_EQ(log.Contains("SecureBoot detection: System is not UEFI (BIOS mode)"), c.firmware == Firmware::Bios);
        if (!c.missing) {
            EXPECT_TRUE(run.Has(Kind::Finished));
            EXPECT_TRUE(task.dialogs().empty());
            continue;
        }
        // No answer has been given, so the run has returned with the question still open: one
        // dialog request, and neither Finished nor Error.
        EXPECT_FALSE(run.Has(Kind::Finished));
        ASSERT_EQ(task.dialogs().size(), 1u);
        EXPECT_EQ(task.dialogs()[0].version, "11");
        EXPECT_EQ(task.dialogs()[0].missing, *c.missing);
        EXPECT_FALSE(task.dialogs()[0].allowContinue);
    }
}

// The machine has Secure Boot but no TPM, so each row leads to one dialog, which is then accepted
// or rejected. A live run ends in an error either way, and the error cannot be skipped. In a dry
// run, accepting finishes the task and rejecting gives an error that can be skipped.
TEST_F(SystemRequirementsCheckTest, AnswersEndTheLiveRunAndMayContinueADryOne)
{
    struct Case {
        const char* what;
        bool dryRun;
        bool accept;
        std::optional<bool> skippable; // none: the task finishes
        const char* primary;
    };
    const Case cases[] = {
        { "live accept is a hard stop", false, true, false, "System requirements not met" },
        { "live reject", false, false, false, "System requirements check cancelled" },
        { "dry-run accept goes on", true, true, std::nullopt, nullptr },
        { "dry-run reject offers skip", true, false, true, "System requirements check cancelled" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMachine machine(Description(nullptr, Firmware::SecureBootOn));
        SetSecureBoot(machine, Firmware::SecureBootOn);
        const WindowsInfo windows = Windows(QStringLiteral("11"));
        QuickCheck task(&windows);
        StartupTaskRun run(task);
        ASSERT_TRUE(run.Run(Options(c.dryRun)));
        ASSERT_EQ(task.dialogs().size(), 1u);
        // The dialog offers to continue in a dry run only.
        EXPECT_EQ(task.dialogs()[0].allowContinue, c.dryRun);
        // The window answers on its own thread.
        if (c.accept)
            task.onDialogAccepted();
        else
            task.onDialogRejected();
        // Read after the answer, because the result signal comes from the answer and not from the
        // run itself.
        const auto errors = run.Of(Kind::Error);
        if (!c.skippable) {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(run.Of(Kind::Finished).size(), 1u);
            continue;
        }
        EXPECT_FALSE(run.Has(Kind::Finished));
        ASSERT_EQ(errors.size(), 1u);
        // In a live run both answers end in an error, and the texts tell them apart: accepting
        // reports unmet requirements, rejecting reports a cancelled check. The rejection text also
        // names what is missing, here only TPM 2.0.
        EXPECT_EQ(errors[0].primary, QLatin1String(c.primary));
        EXPECT_FALSE(errors[0].retriable);
        EXPECT_EQ(errors[0].skippable, *c.skippable);
        EXPECT_FALSE(errors[0].configurable);
        if (c.accept)
            EXPECT_EQ(errors[0].secondary,
                      "Windows 11 Digital Product Key installation requires TPM 2.0 and SecureBoot. Please enable "
                      "these features in your system's BIOS/UEFI settings and then restart the machine.");
        else
            EXPECT_EQ(errors[0].secondary,
                      "You chose not to continue the post-reimaging process due to the missing system "
                      "requirement(s): TPM 2.0. To proceed with the post-reimaging process, please enable these "
                      "features in your system's BIOS/UEFI settings and then restart the machine.");
    }
}

// The firmware variable says that Secure Boot is on, but the privilege needed to read it is
// withheld. The task then reports Secure Boot as missing instead of failing or assuming that it is
// on. The machine needs no software TPM, so this test also runs where swtpm cannot.
TEST(SystemRequirementsPrivilegeTest, WithheldPrivilegeCountsAsSecureBootOff)
{
    TestMachine machine(Description(nullptr, Firmware::SecureBootOn, true));
    SetSecureBoot(machine, Firmware::SecureBootOn);
    const WindowsInfo windows = Windows(QStringLiteral("11"));
    QuickCheck task(&windows);
    StartupTaskRun run(task);
    LogCapture log;
    ASSERT_TRUE(run.Run(Options(false)));
    EXPECT_TRUE(log.Contains("SecureBoot detection failed: Insufficient privileges to read UEFI variables"));
    EXPECT_TRUE(log.Contains("Not all privileges were assigned, process may lack required permissions"));
    ASSERT_EQ(task.dialogs().size(), 1u);
    EXPECT_EQ(task.dialogs()[0].missing, QStringList({ "TPM 2.0", "SecureBoot" }));
}

// Installs the demo tools and leaves WindowsInfo at its defaults. The run must finish with Secure
// Boot found enabled and without a single "tool " event on the machine.
TEST(SystemRequirementsDemoTest, DemoMachineFinishesWithoutTools)
{
    TestMachine machine(QJsonObject { { "hardwareSource", "fixtures" } });
    winapi::DemoTools::Install(machine.Path(QStringLiteral("tools")));
    SetSecureBoot(machine, Firmware::SecureBootOn);
    const WindowsInfo windows;
    QuickCheck task(&windows);
    StartupTaskRun run(task);
    LogCapture log;
    ASSERT_TRUE(run.Run(Options(false)));
    EXPECT_TRUE(run.Has(Kind::Finished));
    EXPECT_TRUE(log.Contains("  SecureBoot: Enabled"));
    EXPECT_TRUE(machine.Events().filter(QStringLiteral("tool ")).isEmpty());
}

// The machine's registry value, as a string or a DWORD.
void SetBuildNumber(const QString& text, std::optional<DWORD> number)
{
    // Writes to the registry of the TestMachine that is current, so the caller must have created
    // one before.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A number takes precedence and the text is then ignored, so a row with a number may leave its
    // text null.
    if (number) {
        const DWORD value = *number;
        EXPECT_EQ(RegSetValueExW(key, L"CurrentBuildNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof value),
                  ERROR_SUCCESS);
    } else {
        // The size of a REG_SZ value is given in bytes and includes the closing null: "22631" is
        // stored as 6 characters times the size of wchar_t.
        const std::wstring value = text.toStdWString();
        EXPECT_EQ(RegSetValueExW(key, L"CurrentBuildNumber", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 DWORD((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

// Without a usable COA type the task asks RtlGetVersion first and the registry second. Builds from
// 22000 on count as Windows 11, while 19041 and 19045 count as 10. With no build number from
// either source the version is "Unknown", and the requirements are not enforced.
TEST(SystemRequirementsVersionTest, WithoutAKnownCoaTypeTheBuildNumberDecides)
{
    struct Case {
        const char* what;
        bool ntdll;
        const char* text;            // CurrentBuildNumber as a string; null for none
        std::optional<DWORD> number; // or as a DWORD
        const char* version;
        const char* logged;
    };
    const Case cases[] = {
        { "RtlGetVersion on Windows 11", true, "22631", std::nullopt, "11", "RtlGetVersion build number: 22631" },
        { "RtlGetVersion on Windows 10", true, "19045", std::nullopt, "10", "RtlGetVersion build number: 19045" },
        { "registry string at the threshold", false, "22000", std::nullopt, "11", "Registry build number: 22000" },
        { "registry DWORD", false, nullptr, 19041u, "10", "Registry build number: 19041" },
        { "nothing known passes", true, nullptr, std::nullopt, "Unknown",
          "Could not determine Windows version using any reliable method" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Neither a TPM nor a SecureBoot variable is present, so the outcome depends on the
        // version alone: Windows 11 must stop and the others must pass.
        QJsonObject description = Description(nullptr, Firmware::SecureBootOff);
        // Takes ntdll away from the machine, which makes RtlGetVersion fail and sends the task to
        // the registry.
        if (!c.ntdll)
            description.insert("libraries", QJsonObject { { "ntdll", false } });
        TestMachine machine(description);
        if (c.text || c.number)
            SetBuildNumber(QLatin1String(c.text), c.number);
        // A major version that names no COA type the task knows.
        const WindowsInfo windows = Windows(QStringLiteral("8"));
        QuickCheck task(&windows);
        StartupTaskRun run(task);
        LogCapture log;
        ASSERT_TRUE(run.Run(Options(false)));
        const auto updates = run.Of(Kind::Update);
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].secondary,
                  QStringLiteral("Verifying hardware security features for Windows %1").arg(QLatin1String(c.version)));
        EXPECT_TRUE(log.Contains(QLatin1String(c.logged))) << log.Messages().join('\n').toStdString();
        // The fallback is expected when ntdll is absent or when no build number was set. In the
        // last row ntdll is there but has no number to give, so the registry is tried as well, in
        // vain.
        EXPECT_EQ(log.Contains("RtlGetVersion failed, trying registry method"), !c.ntdll || (!c.text && !c.number));
        // Finished appears for "10" and "Unknown" but not for "11", where the missing features
        // lead to the dialog.
        EXPECT_EQ(run.Has(Kind::Finished), QLatin1String(c.version) != QLatin1String("11"));
    }
}

} // namespace
