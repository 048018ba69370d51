#include "support/LogCapture.h"
#include "support/SoftwareTpm.h"
#include "support/TestMachine.h"

#include "common/Hardware/HardwareInfoImpl.h"
#include "common/Hardware/Tpm.h"

#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

using Common::Hardware::Tpm;

namespace {

constexpr const char* kPassPhrase = "wolf";

// The owner authorisation a claim sets: SHA-1 of the UTF-16LE pass phrase, as iconv and
// openssl compute it, in hexadecimal.
QString OwnerAuthHex(const char* passPhrase)
{
    QProcess shell;
    shell.start(QStringLiteral("sh"),
                { QStringLiteral("-c"),
                  QStringLiteral("printf %s \"$0\" | iconv -f UTF-8 -t UTF-16LE | openssl dgst -sha1 -r"),
                  QString::fromUtf8(passPhrase) });
    if (!shell.waitForFinished(10000))
        return {};
    return QString::fromLatin1(shell.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

class TpmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!tpm.Start())
            GTEST_SKIP() << "swtpm cannot run here: " << tpm.Error().toStdString();
        machine = std::make_unique<TestMachine>(
            QJsonObject { { "hardwareSource", "fixtures" }, { "tpm", QJsonObject { { "tcti", tpm.Tcti() } } } });
    }

    bool OwnerAuthSet() const
    {
        QString output;
        tpm.Tool(QStringLiteral("tpm2_getcap"), { QStringLiteral("properties-variable") }, &output);
        return output.contains(QLatin1String("ownerAuthSet:              1"));
    }

    // Whether a primary key can be made in the storage hierarchy with this owner auth.
    bool OwnerAccepts(const QString& auth) const
    {
        return tpm.Tool(QStringLiteral("tpm2_createprimary"),
                        { QStringLiteral("-C"), QStringLiteral("o"), QStringLiteral("-P"), auth, QStringLiteral("-c"),
                          machine->Path(QStringLiteral("primary.ctx")) })
            == 0;
    }

    SoftwareTpm tpm;
    std::unique_ptr<TestMachine> machine;
};

} // namespace

TEST_F(TpmTest, ClaimSetsTheOwnerAuthOfThePassPhraseAndKeepsItSecret)
{
    LogCapture log;
    EXPECT_TRUE(Tpm(kPassPhrase).IsPresent());
    EXPECT_FALSE(OwnerAuthSet());
    EXPECT_TRUE(Tpm(kPassPhrase).Claim());
    EXPECT_TRUE(OwnerAuthSet());
    const QString auth = OwnerAuthHex(kPassPhrase);
    ASSERT_EQ(auth.size(), 40);
    EXPECT_FALSE(OwnerAccepts(QString()));
    EXPECT_TRUE(OwnerAccepts(QStringLiteral("hex:") + auth));

    for (const QString& message : log.Messages()) {
        EXPECT_FALSE(message.contains(QLatin1String(kPassPhrase), Qt::CaseInsensitive)) << message.toStdString();
        EXPECT_FALSE(message.contains(auth, Qt::CaseInsensitive)) << message.toStdString();
    }
    const QByteArray events = machine->ReadFile(QStringLiteral("events.log"));
    EXPECT_FALSE(events.contains(kPassPhrase));
}

TEST_F(TpmTest, ClaimOfAnOwnedTpmChangesNothing)
{
    ASSERT_TRUE(Tpm(kPassPhrase).Claim());
    LogCapture log;
    EXPECT_TRUE(Tpm("other").Claim());
    EXPECT_EQ(log.Count(QStringLiteral("TPM status before \"Claim\" operation:")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("TPM status after")), 0);
    EXPECT_TRUE(OwnerAccepts(QStringLiteral("hex:") + OwnerAuthHex(kPassPhrase)));
}

TEST_F(TpmTest, ClaimWithoutAPassPhraseFails)
{
    LogCapture log;
    EXPECT_FALSE(Tpm().Claim());
    EXPECT_TRUE(log.Contains(QStringLiteral("No TPM owner pass phrase is configured.")));
    EXPECT_FALSE(OwnerAuthSet());
}

TEST_F(TpmTest, ADisabledStorageHierarchyAsksTheFirmwareAndTheRefusedClaimFails)
{
    ASSERT_EQ(
        tpm.Tool(QStringLiteral("tpm2_hierarchycontrol"),
                 { QStringLiteral("-C"), QStringLiteral("p"), QStringLiteral("shEnable"), QStringLiteral("clear") }),
        0);
    LogCapture log;
    EXPECT_FALSE(Tpm(kPassPhrase).Claim());
    EXPECT_EQ(machine->ReadFile(QStringLiteral("tpm/ppi-request")), "10");
    EXPECT_TRUE(log.Contains(QStringLiteral("TakeOwnership returned")));
    EXPECT_FALSE(OwnerAuthSet());
}

TEST_F(TpmTest, ClearRefusesAnOwnedTpmAndTheFirmwareRequestFollows)
{
    ASSERT_TRUE(Tpm(kPassPhrase).Claim());
    {
        Tpm access(kPassPhrase);
        EXPECT_FALSE(access.Clear());
        EXPECT_TRUE(OwnerAuthSet());
        EXPECT_TRUE(access.RequestPhysicalPresenceClear());
    }
    EXPECT_EQ(machine->ReadFile(QStringLiteral("tpm/ppi-request")), "14");
    EXPECT_TRUE(machine->Events().join(QLatin1Char('\n')).contains(QLatin1String("physical presence request 14")));
}

TEST_F(TpmTest, ClearOfAnUnownedTpmSucceeds)
{
    QString before;
    tpm.Tool(
        QStringLiteral("tpm2_createprimary"),
        { QStringLiteral("-C"), QStringLiteral("o"), QStringLiteral("-c"), machine->Path(QStringLiteral("p.ctx")) });
    ASSERT_EQ(tpm.Tool(QStringLiteral("tpm2_evictcontrol"),
                       { QStringLiteral("-C"), QStringLiteral("o"), QStringLiteral("-c"),
                         machine->Path(QStringLiteral("p.ctx")), QStringLiteral("0x81000001") }),
              0);
    EXPECT_TRUE(Tpm().Clear());
    QString handles;
    tpm.Tool(QStringLiteral("tpm2_getcap"), { QStringLiteral("handles-persistent") }, &handles);
    EXPECT_FALSE(handles.contains(QLatin1String("0x81000001"))) << handles.toStdString();
}

TEST_F(TpmTest, TheInventoryCountsThePresentTpm)
{
    Common::Hardware::HardwareInfoImpl impl;
    EXPECT_EQ(impl.GatherComputer().TPM, 3);
}

TEST(TpmAbsentTest, ATpm12OrNoneIsNotPresentAndEveryCallFails)
{
    SoftwareTpm tpm12(false);
    if (!tpm12.Start())
        GTEST_SKIP() << "swtpm cannot run here: " << tpm12.Error().toStdString();
    for (const QString& tcti : { tpm12.Tcti(), QStringLiteral("swtpm:host=127.0.0.1,port=1") }) {
        SCOPED_TRACE(tcti.toStdString());
        TestMachine machine(
            QJsonObject { { "hardwareSource", "fixtures" }, { "tpm", QJsonObject { { "tcti", tcti } } } });
        Tpm access(kPassPhrase);
        EXPECT_FALSE(access.IsPresent());
        EXPECT_FALSE(access.Claim());
        EXPECT_FALSE(access.Clear());
        EXPECT_FALSE(access.RequestPhysicalPresenceClear());
        EXPECT_TRUE(machine.ReadFile(QStringLiteral("tpm/ppi-request")).isEmpty());
        Common::Hardware::HardwareInfoImpl impl;
        EXPECT_EQ(impl.GatherComputer().TPM, 1);
    }
}
