#include "eraser/Controller.h"

#include "Device/AtaDevice.h"
#include "Device/BasicDevice.h"
#include "common/Hardware/Tpm.h"
#include "common/Utils/Time.h"

#include "support/controller/ControllerRig.h"
#include "support/EraseTestDrives.h"
#include "support/LogCapture.h"
#include "support/SoftwareTpm.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

using Common::DataStructs::ErrorCode;

namespace {

// A drive whose depopulation follows a script: the start's answer and the states read.
class DepopulatingDevice : public BasicDevice {
public:
    DepopulatingDevice(const Common::DataStructs::StorageDevice& record, bool probes, bool supports, ErrorCode start,
                       std::vector<ErrorCode> states)
        : BasicDevice(record)
        , probes_(probes)
        , supports_(supports)
        , start_(start)
        , states_(std::move(states))
    {
    }
    bool PredictErasureLevels() override { return probes_; }
    bool SupportsDepopulation() override { return supports_; }
    std::uint32_t GetDepopulationTimeout() override { return 600; }
    ErrorCode RemoveElementAndTruncate(std::uint32_t element) override
    {
        EXPECT_EQ(element, 0u);
        return start_;
    }
    ErrorCode GetElementDepopulationState(std::uint32_t) override
    {
        ++reads;
        const ErrorCode state = states_.empty() ? ErrorCode::Pending : states_.front();
        if (states_.size() > 1)
            states_.erase(states_.begin());
        return state;
    }
    int reads = 0;

private:
    bool probes_;
    bool supports_;
    ErrorCode start_;
    std::vector<ErrorCode> states_;
};

class ScriptedManager : public DeviceManager {
public:
    std::function<device_ptr_t(const Common::DataStructs::StorageDevice&)> create;
    device_ptr_t CreateDrive(const Common::DataStructs::StorageDevice& record) override
    {
        return create ? create(record) : nullptr;
    }
};

// Standard output of one call.
template <class F>
std::string Captured(F&& call, int& code)
{
    std::ostringstream text;
    auto* previous = std::cout.rdbuf(text.rdbuf());
    code = call();
    std::cout.rdbuf(previous);
    return text.str();
}

class PresentTpm : public Common::Hardware::Tpm {
public:
    explicit PresentTpm(bool claims)
        : claims_(claims)
    {
    }
    bool IsPresent() override { return true; }
    bool Claim() override { return claims_; }

private:
    bool claims_;
};

} // namespace

TEST(ControllerMaintenanceTest, Depopulation)
{
    struct Case {
        const char* name;
        bool probes;
        bool supports;
        ErrorCode start;
        std::vector<ErrorCode> states;
        int code;
        const char* closing;
        std::vector<std::int64_t> readsAt;
    };
    const std::int64_t limit = 600 + 36000;
    std::vector<std::int64_t> pendingReads;
    for (std::int64_t t = 45; t <= limit; t += 90)
        pendingReads.push_back(t);
    const Case cases[] = {
        { "success",
          true,
          true,
          ErrorCode::Success,
          { ErrorCode::Pending, ErrorCode::Success },
          0,
          "Storage element has been successfully depopulated!",
          { 45, 135 } },
        { "failing start",
          true,
          true,
          ErrorCode::NotSupported,
          {},
          1,
          "Error encountered while attempting to initiate the depopulate remove and truncate command",
          {} },
        { "failure state",
          true,
          true,
          ErrorCode::Success,
          { ErrorCode::DeviceError },
          1,
          "Error encountered while performing the depopulate remove and truncate command",
          { 45 } },
        { "unsupported",
          true,
          false,
          ErrorCode::Success,
          {},
          1,
          "Device doesn't support storage element depopulation",
          {} },
        { "no probe",
          false,
          true,
          ErrorCode::Success,
          {},
          1,
          "Unable to probe device for information: \\\\.\\PhysicalDrive7 does not answer as a storage device.",
          {} },
        { "time-out",
          true,
          true,
          ErrorCode::Success,
          { ErrorCode::Pending },
          1,
          "Depopulation remove and truncate operation timed out",
          pendingReads },
    };
    TestMachine machine;
    for (const auto& c : cases) {
        ControllerRig rig({});
        std::int64_t waited = 0;
        std::vector<std::int64_t> waits;
        rig.services.wait = [&](std::chrono::seconds step) {
            waited += step.count();
            waits.push_back(step.count());
        };
        std::shared_ptr<DepopulatingDevice> device;
        rig.services.makeDeviceManager = [&] {
            auto manager = std::make_unique<ScriptedManager>();
            manager->create = [&](const Common::DataStructs::StorageDevice& record) {
                device = std::make_shared<DepopulatingDevice>(record, c.probes, c.supports, c.start, c.states);
                return device;
            };
            return manager;
        };
        Controller& controller = rig.Make();
        int code = -1;
        const std::string output = Captured(
            [&] {
                return controller.DepopulateElement("\\\\.\\PhysicalDrive7");
            },
            code);
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_NE(output.find(std::string("\n") + c.closing + "\n\n"), std::string::npos) << c.name << "\n" << output;
        EXPECT_EQ(output.rfind("\nAttempting to depopulate the last available storage element for device: "
                               "\\\\.\\PhysicalDrive7\n",
                               0),
                  0u)
            << c.name;
        ASSERT_TRUE(device) << c.name;
        EXPECT_EQ(device->reads, static_cast<int>(c.readsAt.size())) << c.name;
        for (std::size_t i = 0; i < c.readsAt.size() && i < 3; ++i) {
            const std::string line = "Time waited: " + Common::Utils::Time::SecondsToHms(static_cast<int>(c.readsAt[i]))
                + " of an estimated 00:10:00";
            EXPECT_NE(output.find(line), std::string::npos) << c.name << " " << line;
        }
        if (c.start == ErrorCode::Success && c.supports && c.probes) {
            EXPECT_NE(output.find("Starting storage element depopulation. Estimated Duration: 00:10:00"),
                      std::string::npos);
        }
        for (auto step : waits) {
            EXPECT_EQ(step, 45);
        }
        if (std::string(c.name) == "time-out") {
            EXPECT_GT(waited, limit);
        }
    }
}

TEST(ControllerMaintenanceTest, TpmClaim)
{
    TestMachine machine;
    struct Case {
        std::function<std::unique_ptr<Common::Hardware::Tpm>()> make;
        int code;
        const char* text;
    };
    const Case cases[] = {
        { [] {
             return std::make_unique<Common::Hardware::Tpm>();
         },
          1, "No TPM Device present to claim\n" },
        { [] {
             return std::make_unique<PresentTpm>(true);
         },
          0, "TPM Device successfully claimed\n" },
        { [] {
             return std::make_unique<PresentTpm>(false);
         },
          1, "Unable to claim TPM Device\n" },
    };
    for (const auto& c : cases) {
        ControllerRig rig({});
        rig.services.makeTpm = [make = c.make](const std::string&) {
            return make();
        };
        Controller& controller = rig.Make();
        int code = -1;
        EXPECT_EQ(Captured(
                      [&] {
                          return controller.ClaimTpm();
                      },
                      code),
                  c.text);
        EXPECT_EQ(code, c.code);
    }
}

// The claim on a software TPM with the owner pass phrase setting: tpm2-tools on the same
// TPM see the owner authorisation, SHA-1 of the UTF-16LE pass phrase from iconv and openssl.
TEST(ControllerMaintenanceTest, TpmClaimOfASoftwareTpmUsesTheOwnerPassPhraseSetting)
{
    SoftwareTpm tpm;
    if (!tpm.Start())
        GTEST_SKIP() << "swtpm cannot run here: " << tpm.Error().toStdString();
    TestMachine machine(
        QJsonObject { { "hardwareSource", "fixtures" }, { "tpm", QJsonObject { { "tcti", tpm.Tcti() } } } });
    const QString passPhrase = QStringLiteral("Grüne Wiese 7");
    QProcess shell;
    shell.start(QStringLiteral("sh"),
                { QStringLiteral("-c"),
                  QStringLiteral("printf %s \"$0\" | iconv -f UTF-8 -t UTF-16LE | openssl dgst -sha1 -r"),
                  passPhrase });
    ASSERT_TRUE(shell.waitForFinished(10000));
    const QString auth = QString::fromLatin1(shell.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
    ASSERT_EQ(auth.size(), 40);
    const auto ownerAccepts = [&](const QString& password) {
        return tpm.Tool(QStringLiteral("tpm2_createprimary"),
                        { QStringLiteral("-C"), QStringLiteral("o"), QStringLiteral("-P"), password,
                          QStringLiteral("-c"), machine.Path(QStringLiteral("primary.ctx")) })
            == 0;
    };

    {
        // Without the setting nothing is claimed.
        ControllerRig rig({});
        Controller& controller = rig.Make();
        int code = -1;
        EXPECT_EQ(Captured(
                      [&] {
                          return controller.ClaimTpm();
                      },
                      code),
                  "Unable to claim TPM Device\n");
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(ownerAccepts(QString()));
    }

    LogCapture log;
    ControllerRig rig({ "--tpm-owner-passphrase=" + passPhrase.toStdString() });
    Controller& controller = rig.Make();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt); // the second finds the TPM owned and changes nothing
        int code = -1;
        EXPECT_EQ(Captured(
                      [&] {
                          return controller.ClaimTpm();
                      },
                      code),
                  "TPM Device successfully claimed\n");
        EXPECT_EQ(code, 0);
    }
    QString capabilities;
    tpm.Tool(QStringLiteral("tpm2_getcap"), { QStringLiteral("properties-variable") }, &capabilities);
    EXPECT_TRUE(capabilities.contains(QLatin1String("ownerAuthSet:              1")));
    EXPECT_FALSE(ownerAccepts(QString()));
    EXPECT_TRUE(ownerAccepts(QStringLiteral("hex:") + auth));
    for (const QString& message : log.Messages()) {
        EXPECT_FALSE(message.contains(passPhrase)) << message.toStdString();
        EXPECT_FALSE(message.contains(auth, Qt::CaseInsensitive)) << message.toStdString();
    }
}

TEST(ControllerMaintenanceTest, HpaShrinkIsWhatTheDriveIdentifiesAfterwards)
{
    TestMachine machine;
    StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(EraseTestDrives::Kind::AtaHdd, 0) }, 1.0);
    ControllerRig rig({});
    Controller& controller = rig.Make();
    const std::string path = "\\\\.\\PhysicalDrive0";
    int code = -1;
    Captured(
        [&] {
            return controller.ShrinkHpa(path, 10000);
        },
        code);
    ASSERT_EQ(code, 0);

    // The drive's own IDENTIFY answer, read anew and decoded by hdparm.
    const device_ptr_t device = controller.GetDeviceManager().CreateDriveForPath(path);
    auto* ata = dynamic_cast<AtaDevice*>(device.get());
    ASSERT_NE(ata, nullptr);
    ASSERT_EQ(ata->Identify(), ErrorCode::Success);
    const auto& identify = ata->GetIdentifyData();
    QByteArray words;
    for (int word = 0; word < 256; ++word) {
        words += QByteArray::number(Ata::Identify::Word(identify, word), 16).rightJustified(4, '0');
        words += word % 8 == 7 ? "\n" : " ";
    }
    QProcess hdparm;
    hdparm.start("hdparm", { "--Istdin" });
    ASSERT_TRUE(hdparm.waitForStarted());
    hdparm.write(words);
    hdparm.closeWriteChannel();
    ASSERT_TRUE(hdparm.waitForFinished(30000));
    const QString decoded = QString::fromLocal8Bit(hdparm.readAllStandardOutput());
    EXPECT_TRUE(decoded.contains(QRegularExpression("LBA48\\s+user addressable sectors:\\s+10000\\b"))
                || decoded.contains(QRegularExpression("LBA\\s+user addressable sectors:\\s+10000\\b")))
        << decoded.toStdString();
}
