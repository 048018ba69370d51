#include "Device/Commands/OpalExt.h"

#include "Opal/ScriptedCarrier.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace OpalTest;
using Opal::StatusCode;

constexpr std::uint16_t OpalComId = 0x1000;
constexpr std::uint8_t LockingSupported = 0x01;
constexpr std::uint8_t MediaEncryption = 0x08;

Bytes OpalV2Discovery(std::uint8_t version = 0x10, std::uint8_t lockingFlags = LockingSupported | MediaEncryption)
{
    return Discovery({ TperDescriptor(), LockingDescriptor(lockingFlags), SscDescriptor(0x0203, OpalComId, version) });
}

Bytes EnterpriseDiscovery()
{
    return Discovery(
        { TperDescriptor(), LockingDescriptor(LockingSupported | MediaEncryption), SscDescriptor(0x0100, 0x07FE) });
}

Bytes Opal202Discovery(std::uint8_t mechanisms = 0x07)
{
    return Discovery({ TperDescriptor(), LockingDescriptor(LockingSupported | MediaEncryption),
                       SscDescriptor(0x0203, OpalComId, 0x22),
                       DataRemovalDescriptor(mechanisms, 0, { 1, 2, 3, 4, 5, 6 }) });
}

std::shared_ptr<ScriptedCarrier> Carrier(std::vector<Bytes> answers, std::int32_t commandSet = 1)
{
    return std::make_shared<ScriptedCarrier>(std::move(answers), commandSet);
}

TEST(OpalExtTest, DiscoveryReadsTheFeatureTable)
{
    const struct {
        const char* name;
        Bytes discovery;
        bool supported;
        TcgSscType ssc;
        std::uint16_t comId;
        bool shadowMbr;
    } cases[] = {
        { "Opal 2 version 1", OpalV2Discovery(0x10), true, TcgSscType::OpalV2, OpalComId, true },
        { "Opal 2 version 2", OpalV2Discovery(0x22), true, TcgSscType::OpalV202, OpalComId, true },
        { "Opal 2 version 0x12", OpalV2Discovery(0x12), true, TcgSscType::OpalV2, OpalComId, true },
        { "Opal 1 without bit 6",
          Discovery({ TperDescriptor(), LockingDescriptor(LockingSupported), SscDescriptor(0x0200, 0x0800) }), true,
          TcgSscType::OpalV1, 0x0800, true },
        { "Enterprise without MBR", EnterpriseDiscovery(), true, TcgSscType::Enterprise, 0x07FE, false },
        { "Enterprise with MBR",
          Discovery({ LockingDescriptor(LockingSupported | 0x10), SscDescriptor(0x0100, 0x07FE) }), true,
          TcgSscType::Enterprise, 0x07FE, true },
        { "Opalite", Discovery({ SscDescriptor(0x0301, 0x0900) }), true, TcgSscType::Opalite, 0x0900, true },
        { "Pyrite 1", Discovery({ SscDescriptor(0x0302, 0x0A00) }), true, TcgSscType::PyriteV1, 0x0A00, false },
        { "Pyrite 2 with bit 6", Discovery({ LockingDescriptor(0x40), SscDescriptor(0x0303, 0x0A00) }), true,
          TcgSscType::PyriteV2, 0x0A00, true },
        { "Ruby", Discovery({ SscDescriptor(0x0304, 0x0B00) }), true, TcgSscType::Ruby, 0x0B00, false },
        { "TPer only", Discovery({ TperDescriptor() }), true, TcgSscType::None, 0, true },
        { "nothing", Discovery({ Descriptor(0x0004, 0x10, Bytes(8, 0)) }), false, TcgSscType::None, 0, true },
        { "later SSC wins", Discovery({ SscDescriptor(0x0200, 0x0800), SscDescriptor(0x0203, 0x0900) }), true,
          TcgSscType::OpalV2, 0x0900, true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto carrier = Carrier({ test.discovery });
        const OpalExt opal(carrier);
        EXPECT_EQ(opal.TcgSupported, test.supported);
        EXPECT_EQ(opal.SscType, test.ssc);
        EXPECT_EQ(opal.BaseComId, test.comId);
        EXPECT_EQ(opal.ShadowMbrSupported, test.shadowMbr);
        ASSERT_EQ(carrier->receives.size(), 1u);
        EXPECT_EQ(carrier->receives[0].protocol, 1);
        EXPECT_EQ(carrier->receives[0].protocolSpecific, 1);
        EXPECT_EQ(carrier->receives[0].length, 2048u);
    }
}

TEST(OpalExtTest, DiscoveryReadsLockingAndBlockSidFlags)
{
    const OpalExt opal(Carrier({ Discovery({ LockingDescriptor(0x3F), BlockSidDescriptor(0x03),
                                             SscDescriptor(0x0203, 1), Descriptor(0x0202, 0x10, Bytes(12, 0)) }) }));
    EXPECT_TRUE(opal.LockingSupported);
    EXPECT_TRUE(opal.LockingEnabled);
    EXPECT_TRUE(opal.Locked);
    EXPECT_TRUE(opal.MediaEncryption);
    EXPECT_TRUE(opal.MbrEnabled);
    EXPECT_TRUE(opal.MbrDone);
    EXPECT_TRUE(opal.BlockSidSupported);
    EXPECT_TRUE(opal.SidValueState);
    EXPECT_TRUE(opal.SidBlockedState);
    EXPECT_TRUE(opal.DataStoreSupported);

    const OpalExt doneWithoutMbr(Carrier({ Discovery({ LockingDescriptor(0x21) }) }));
    EXPECT_FALSE(doneWithoutMbr.MbrDone);
}

TEST(OpalExtTest, DiscoveryLengths)
{
    Bytes announces300 = OpalV2Discovery();
    Put32(announces300, 0, 300);
    Bytes zeroLength = OpalV2Discovery();
    Put32(zeroLength, 0, 0);
    Bytes large = Discovery(
        { TperDescriptor(), Descriptor(0x0003, 0x10, Bytes(255, 0)), Descriptor(0x0003, 0x10, Bytes(255, 0)) });
    large.resize(5004, 0);
    Put32(large, 0, 5000);
    const Bytes largeWithSsc = [&] {
        Bytes b = large;
        const Bytes ssc = SscDescriptor(0x0203, 0x1234);
        std::copy(ssc.begin(), ssc.end(), b.begin() + 4982); // where the walk over the zero-filled descriptors lands
        return b;
    }();
    const struct {
        const char* name;
        Bytes discovery;
        std::int32_t commandSet;
        std::vector<std::uint32_t> reads;
        bool opal;
    } cases[] = {
        { "300 bytes in one read", announces300, 1, { 2048 }, true },
        { "length 0 walks only the first descriptor", zeroLength, 1, { 2048 }, false },
        { "5000 bytes on ATA", largeWithSsc, 1, { 2048, 5120 }, true },
        { "5000 bytes on NVMe", largeWithSsc, 3, { 2048, 5004 }, true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto carrier = Carrier({ test.discovery, test.discovery }, test.commandSet);
        const OpalExt opal(carrier);
        ASSERT_EQ(carrier->receives.size(), test.reads.size());
        for (std::size_t i = 0; i < test.reads.size(); ++i) {
            EXPECT_EQ(carrier->receives[i].length, test.reads[i]);
        }
        EXPECT_EQ(opal.SscType != TcgSscType::None, test.opal);
        EXPECT_TRUE(opal.TcgSupported);
    }
}

TEST(OpalExtTest, GrowingDiscoveryIsReadABoundedNumberOfTimes)
{
    std::vector<Bytes> answers;
    for (std::uint32_t length = 4000; answers.size() < 10; length *= 2) {
        Bytes d = OpalV2Discovery();
        Put32(d, 0, length);
        answers.push_back(d);
    }
    const auto carrier = Carrier(answers);
    const OpalExt opal(carrier);
    EXPECT_EQ(carrier->receives.size(), static_cast<std::size_t>(OpalExt::MaxDiscoveryReads));
    EXPECT_EQ(opal.SscType, TcgSscType::OpalV2);
}

TEST(OpalExtTest, HugeDiscoveryLengthIsCut)
{
    Bytes d = OpalV2Discovery();
    Put32(d, 0, 0xFFFFFFF0);
    const auto carrier = Carrier({ d, d });
    const OpalExt opal(carrier);
    ASSERT_EQ(carrier->receives.size(), 2u);
    EXPECT_EQ(carrier->receives[1].length, OpalExt::MaxDiscoveryLength);
    EXPECT_EQ(opal.SscType, TcgSscType::OpalV2);
}

TEST(OpalExtTest, DescriptorsReachingPastTheDataStayInside)
{
    // The last descriptor announces 255 data bytes that were never sent.
    Bytes d = Discovery({ SscDescriptor(0x0203, OpalComId), Descriptor(0x0404, 0x10, { 0, 0, 0x04 }) });
    d[d.size() - 4 + 3] = 0xFF;
    const OpalExt opal(Carrier({ d }));
    ASSERT_NE(opal.GetFeatureData(Opal::Feature::DataRemovalMechanism), nullptr);
    EXPECT_EQ(opal.GetFeatureData(Opal::Feature::DataRemovalMechanism)->size(), 36u);
    EXPECT_EQ(opal.SscType, TcgSscType::OpalV2);
}

TEST(OpalExtTest, DuplicateFeatureReplacesTheEarlierCopy)
{
    const OpalExt opal(Carrier({ Discovery({ DataRemovalDescriptor(0x01, 0, {}), DataRemovalDescriptor(0x04, 0, {}),
                                             SscDescriptor(0x0203, OpalComId, 0x22) }) }));
    EXPECT_EQ((*opal.GetFeatureData(Opal::Feature::DataRemovalMechanism))[6], 0x04);
}

TEST(OpalExtTest, DiscoveryFailureLeavesNoSupport)
{
    const auto carrier = Carrier({});
    carrier->script.push_back({ ErrorCode::NotSupported, {} });
    OpalExt opal(carrier);
    EXPECT_FALSE(opal.TcgSupported);
    carrier->script.push_back({ ErrorCode::DeviceError, {} });
    EXPECT_EQ(opal.Discovery(), ErrorCode::DeviceError);
}

TEST(OpalExtTest, ReadsTheMsid)
{
    {
        const auto carrier = Carrier({ OpalV2Discovery(), SyncSession(), GetAnswer(3, BytesAtom("MSIDMSIDMSID1234")) });
        OpalExt opal(carrier);
        std::string msid;
        EXPECT_EQ(opal.GetManufacturerSID(msid), StatusCode::Success);
        EXPECT_EQ(msid, "MSIDMSIDMSID1234");
        const auto calls = carrier->Calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].Payload(),
                  Cat({ { 0xF8 },
                        UidAtom(Opal::Uids::CPinMsid),
                        UidAtom(Opal::Uids::GetMethod),
                        { 0xF0, 0xF0, 0xF2, 0x03, 0x03, 0xF3, 0xF2, 0x04, 0x03, 0xF3, 0xF1, 0xF1 },
                        StatusList(0) }));
        EXPECT_EQ(calls[1].protocolSpecific, OpalComId);
        EXPECT_EQ(carrier->EndsOfSession(), 1);
    }
    {
        const auto carrier
            = Carrier({ EnterpriseDiscovery(), SyncSession(), EnterpriseGetAnswer("PIN", BytesAtom("ENTMSID")) });
        OpalExt opal(carrier);
        std::string msid;
        EXPECT_EQ(opal.GetManufacturerSID(msid), StatusCode::Success);
        EXPECT_EQ(msid, "ENTMSID");
        EXPECT_EQ(carrier->script.size(), 0u);
        const auto calls = carrier->Calls();
        EXPECT_EQ(calls.at(1).Payload(),
                  Cat({ { 0xF8 },
                        UidAtom(Opal::Uids::CPinMsid),
                        UidAtom(Opal::Uids::GetMethodEnterprise),
                        { 0xF0, 0xF0, 0xF2 },
                        BytesAtom("startColumn"),
                        BytesAtom("PIN"),
                        { 0xF3, 0xF2 },
                        BytesAtom("endColumn"),
                        BytesAtom("PIN"),
                        { 0xF3, 0xF1, 0xF1 },
                        StatusList(0) }));
    }
}

TEST(OpalExtTest, EnterpriseValueIsFoundAfterItsName)
{
    // The row one list less deep than above.
    const Bytes flat = ComPacket(
        Cat({ { 0xF0, 0xF0, 0xF2 }, BytesAtom("PIN"), BytesAtom("FLAT"), { 0xF3, 0xF1, 0xF1 }, StatusList(0) }));
    OpalExt opal(Carrier({ EnterpriseDiscovery(), SyncSession(), flat }));
    std::string msid;
    EXPECT_EQ(opal.GetManufacturerSID(msid), StatusCode::Success);
    EXPECT_EQ(msid, "FLAT");
}

TEST(OpalExtTest, InitialSetupOnOpal2)
{
    const Bytes msid = BytesAtom("MSID");
    const struct {
        const char* name;
        Bytes discovery;
        std::vector<Bytes> answers;
        ErrorCode result;
        bool activates;
        bool setsMechanism;
    } cases[] = {
        { "Opal 2.0 activates",
          OpalV2Discovery(),
          { SyncSession(), GetAnswer(3, msid), SyncSession(), GetAnswer(6, { 0x08 }), StatusOnly(0) },
          ErrorCode::Success,
          true,
          false },
        { "Opal 2.02 mechanism already set",
          Opal202Discovery(),
          { SyncSession(), GetAnswer(3, msid), SyncSession(), GetAnswer(6, { 0x08 }), StatusOnly(0), SyncSession(),
            GetAnswer(1, { 0x02 }) },
          ErrorCode::Success,
          true,
          false },
        { "Opal 2.02 mechanism changed",
          Opal202Discovery(),
          { SyncSession(), GetAnswer(3, msid), SyncSession(), GetAnswer(6, { 0x08 }), StatusOnly(0), SyncSession(),
            GetAnswer(1, { 0x00 }), StatusOnly(0) },
          ErrorCode::Success,
          true,
          true },
        { "already activated",
          OpalV2Discovery(),
          { SyncSession(), GetAnswer(3, msid), SyncSession(), GetAnswer(6, { 0x09 }) },
          ErrorCode::Unknown,
          false,
          false },
        { "SID is not the MSID",
          OpalV2Discovery(),
          { SyncSession(), GetAnswer(3, msid), StatusOnly(0x01) },
          ErrorCode::AccessDenied,
          false,
          false },
        { "MSID unreadable",
          OpalV2Discovery(),
          { SyncSession(), StatusOnly(0x01) },
          ErrorCode::AccessDenied,
          false,
          false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<Bytes> answers { test.discovery };
        answers.insert(answers.end(), test.answers.begin(), test.answers.end());
        const auto carrier = Carrier(answers);
        OpalExt opal(carrier);
        std::string out;
        EXPECT_EQ(opal.InitialSetup(out, Opal::DataRemovalMechanism::CryptographicErase), test.result);
        EXPECT_EQ(out, test.result == ErrorCode::Success ? "MSID" : "");
        const auto calls = carrier->Calls();
        const auto has = [&](const Opal::Uid& object, const Opal::Uid& method) {
            const Bytes call = Cat({ { 0xF8 }, UidAtom(object), UidAtom(method) });
            return std::any_of(calls.begin(), calls.end(), [&](const Sent& s) {
                return s.Contains(call);
            });
        };
        EXPECT_EQ(has(Opal::Uids::LockingSp, Opal::Uids::ActivateMethod), test.activates);
        EXPECT_EQ(has(Opal::Uids::DataRemovalMechanismRow, Opal::Uids::SetMethod), test.setsMechanism);
        EXPECT_TRUE(carrier->script.empty());
        if (test.setsMechanism) {
            EXPECT_TRUE(
                calls.back().Contains({ 0xF0, 0xF2, 0x01, 0xF0, 0xF2, 0x01, 0x02, 0xF3, 0xF1, 0xF3, 0xF1, 0xF9 }));
        }
        // Every session opened was closed.
        const auto starts = std::count_if(calls.begin(), calls.end(), [](const Sent& s) {
            return s.Contains(UidAtom(Opal::Uids::StartSessionMethod));
        });
        EXPECT_EQ(carrier->EndsOfSession(), starts);
    }
}

TEST(OpalExtTest, EnterpriseInitialSetupOnlyReadsTheMsid)
{
    const auto carrier = Carrier({ EnterpriseDiscovery(), SyncSession(), EnterpriseGetAnswer("PIN", BytesAtom("M")) });
    OpalExt opal(carrier);
    std::string msid;
    EXPECT_EQ(opal.InitialSetup(msid, Opal::DataRemovalMechanism::CryptographicErase), ErrorCode::Success);
    EXPECT_EQ(msid, "M");
    EXPECT_EQ(carrier->Calls().size(), 2u);
    EXPECT_EQ(opal.ActivateLockingProvider("M"), StatusCode::Success);
}

TEST(OpalExtTest, RevertTper)
{
    const Bytes revertSp = Cat({ { 0xF8 }, UidAtom(Opal::Uids::ThisSp), UidAtom(Opal::Uids::RevertSpMethod) });
    const Bytes revert = Cat({ { 0xF8 }, UidAtom(Opal::Uids::AdminSp), UidAtom(Opal::Uids::RevertMethod) });
    const struct {
        const char* name;
        std::vector<Bytes> answers;
        ErrorCode result;
        bool retried;
        int ends;
    } cases[] = {
        { "RevertSP succeeds", { SyncSession(), StatusOnly(0) }, ErrorCode::Success, false, 0 },
        { "retry on the Admin SP succeeds",
          { SyncSession(), StatusOnly(0x01), StatusOnly(0) },
          ErrorCode::Success,
          true,
          0 },
        { "retry after 0x0B fails",
          { SyncSession(), StatusOnly(0x0B), StatusOnly(0x01) },
          ErrorCode::AccessDenied,
          true,
          1 },
        { "retry after 0x0C succeeds",
          { SyncSession(), StatusOnly(0x0C), StatusOnly(0) },
          ErrorCode::Success,
          true,
          0 },
        { "other failure is not retried", { SyncSession(), StatusOnly(0x3F) }, ErrorCode::Unknown, false, 1 },
        { "wrong credential", { StatusOnly(0x01) }, ErrorCode::AccessDenied, false, 1 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<Bytes> answers { OpalV2Discovery() };
        answers.insert(answers.end(), test.answers.begin(), test.answers.end());
        const auto carrier = Carrier(answers);
        {
            OpalExt opal(carrier);
            EXPECT_EQ(opal.RevertTPer("CREDENTIAL", true), test.result);
        }
        const auto calls = carrier->Calls();
        ASSERT_GE(calls.size(), 1u);
        EXPECT_TRUE(calls[0].Contains(Cat({ { 0xF2, 0x03 }, UidAtom(Opal::Uids::PsidAuthority) })));
        if (calls.size() > 1) {
            EXPECT_TRUE(calls[1].Contains(revertSp));
        }
        EXPECT_EQ(calls.size() > 2 && calls[2].Contains(revert), test.retried);
        EXPECT_EQ(carrier->EndsOfSession(), test.ends);
    }
}

TEST(OpalExtTest, ValidatePsid)
{
    const struct {
        Bytes answer;
        ErrorCode result;
    } cases[] = {
        { SyncSession(), ErrorCode::Success },
        { StatusOnly(0x01), ErrorCode::AccessDenied },
        { StatusOnly(0x12), ErrorCode::AuthorizationFailed },
    };
    for (const auto& test : cases) {
        const auto carrier = Carrier({ OpalV2Discovery(), test.answer });
        {
            OpalExt opal(carrier);
            EXPECT_EQ(opal.ValidatePsid("PSIDPSIDPSIDPSIDPSIDPSIDPSIDPSID"), test.result);
        }
        EXPECT_TRUE(carrier->Calls().at(0).Contains(BytesAtom("PSIDPSIDPSIDPSIDPSIDPSIDPSIDPSID")));
        EXPECT_EQ(carrier->EndsOfSession(), 1);
    }
}

Bytes MaxRanges(std::uint16_t count)
{
    Bytes value { 0x82, static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count) };
    return EnterpriseGetAnswer("MaxRanges", value);
}

TEST(OpalExtTest, EnterpriseBandErase)
{
    const struct {
        const char* name;
        std::vector<Bytes> answers;
        ErrorCode result;
        int erases;
    } cases[] = {
        { "only the global band",
          { SyncSession(), MaxRanges(0), SyncSession(), AuthenticateAnswer(true), StatusOnly(0) },
          ErrorCode::Success,
          1 },
        { "two bands and the global one",
          { SyncSession(), MaxRanges(2), SyncSession(), AuthenticateAnswer(true), StatusOnly(0), SyncSession(),
            AuthenticateAnswer(true), StatusOnly(0), SyncSession(), AuthenticateAnswer(true), StatusOnly(0) },
          ErrorCode::Success,
          3 },
        { "MaxRanges counting Band0",
          { SyncSession(), MaxRanges(1), SyncSession(), AuthenticateAnswer(true), StatusOnly(0), SyncSession(),
            AuthenticateAnswer(true), StatusOnly(0x0C) },
          ErrorCode::Success,
          2 },
        { "MaxRanges from the row",
          { SyncSession(), StatusOnly(0x0C), MaxRanges(0), SyncSession(), AuthenticateAnswer(true), StatusOnly(0) },
          ErrorCode::Success,
          1 },
        { "MaxRanges unreadable",
          { SyncSession(), StatusOnly(0x0C), StatusOnly(0x0C) },
          ErrorCode::InvalidParameter,
          0 },
        { "band refused",
          { SyncSession(), MaxRanges(3), SyncSession(), AuthenticateAnswer(true), StatusOnly(0x01) },
          ErrorCode::AccessDenied,
          1 },
        { "global band refused as missing",
          { SyncSession(), MaxRanges(0), SyncSession(), AuthenticateAnswer(true), StatusOnly(0x0C) },
          ErrorCode::InvalidParameter,
          1 },
        { "EraseMaster refused",
          { SyncSession(), MaxRanges(1), SyncSession(), AuthenticateAnswer(false) },
          ErrorCode::AccessDenied,
          0 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<Bytes> answers { EnterpriseDiscovery() };
        answers.insert(answers.end(), test.answers.begin(), test.answers.end());
        const auto carrier = Carrier(answers);
        OpalExt opal(carrier);
        EXPECT_EQ(opal.EnterpriseEraseAllLockingRanges("MSID"), test.result);
        const auto calls = carrier->Calls();
        const auto erases = std::count_if(calls.begin(), calls.end(), [](const Sent& s) {
            return s.Contains(UidAtom(Opal::Uids::EraseMethod));
        });
        EXPECT_EQ(erases, test.erases);
        EXPECT_TRUE(carrier->script.empty());
    }
}

TEST(OpalExtTest, EmptyBandEraseAnswersAreRetried)
{
    const Bytes empty = ComPacket({ 0xFF });
    {
        const auto carrier
            = Carrier({ EnterpriseDiscovery(), SyncSession(), AuthenticateAnswer(true), empty, empty, StatusOnly(0) });
        OpalExt opal(carrier);
        EXPECT_EQ(opal.EnterpriseEraseLockingRange("MSID", 1), StatusCode::Success);
        const auto calls = carrier->Calls();
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_TRUE(calls[2].Contains(Cat({ { 0xF8 },
                                            UidAtom(Opal::Uid::FromNumber(0x0000080200000002)),
                                            UidAtom(Opal::Uids::EraseMethod),
                                            { 0xF0, 0xF1 } })));
    }
    {
        std::vector<Bytes> answers { EnterpriseDiscovery(), SyncSession(), AuthenticateAnswer(true) };
        answers.insert(answers.end(), 10, empty);
        const auto carrier = Carrier(answers);
        OpalExt opal(carrier);
        EXPECT_EQ(opal.EnterpriseEraseLockingRange("MSID", 0), StatusCode::TransportFailed);
        EXPECT_EQ(carrier->Calls().size(), 2u + 10u);
    }
}

// An answer that ends the session before its method status leaves the band's erasure unconfirmed.
TEST(OpalExtTest, ABandEraseAnswerTooShortForAStatusIsAFailure)
{
    const auto carrier
        = Carrier({ EnterpriseDiscovery(), SyncSession(), AuthenticateAnswer(true), ComPacket({ 0xFA }) });
    OpalExt opal(carrier);
    EXPECT_EQ(opal.EnterpriseEraseLockingRange("MSID", 1), StatusCode::Fail);
}

TEST(OpalExtTest, BandEraseNeedsEnterprise)
{
    OpalExt opal(Carrier({ OpalV2Discovery() }));
    EXPECT_EQ(opal.EnterpriseEraseLockingRange("MSID", 0), StatusCode::InvalidMethod);
    EXPECT_EQ(opal.EnterpriseEraseAllLockingRanges("MSID"), ErrorCode::NotSupported);
}

TEST(OpalExtTest, BandRows)
{
    EXPECT_EQ(Opal::Uids::EnterpriseBandRow(0).ToNumber(), 0x0000080200000001u);
    EXPECT_EQ(Opal::Uids::EnterpriseBandRow(15).ToNumber(), 0x0000080200000010u);
    EXPECT_EQ(Opal::Uids::EnterpriseBandRow(2047).ToNumber(), 0x0000080200000000u);
}

TEST(OpalExtTest, SupportedEraseTypes)
{
    using T = FirmwareEraseType;
    const auto drm = [](std::uint8_t bits) {
        return DataRemovalDescriptor(bits, 0, {});
    };
    const struct {
        const char* name;
        Bytes discovery;
        std::set<T> types;
    } cases[] = {
        { "Opal 2.0 ignores mechanisms", Discovery({ SscDescriptor(0x0203, 1, 0x10), drm(0x1F) }), { T::TcgCrypto } },
        { "Opal 2.02 block and overwrite",
          Discovery({ SscDescriptor(0x0203, 1, 0x22), drm(0x1F) }),
          { T::TcgCrypto, T::TcgBlock, T::TcgOverwrite } },
        { "Opal 2.02 without descriptor", Discovery({ SscDescriptor(0x0203, 1, 0x22) }), { T::TcgCrypto } },
        { "Enterprise", EnterpriseDiscovery(), { T::TcgCrypto } },
        { "Ruby", Discovery({ SscDescriptor(0x0304, 1) }), { T::TcgCrypto } },
        { "Pyrite 1", Discovery({ SscDescriptor(0x0302, 1), drm(0x1F) }), {} },
        { "Pyrite 2 without media encryption",
          Discovery({ SscDescriptor(0x0303, 1), drm(0x1F) }),
          { T::TcgBlock, T::TcgOverwrite, T::TcgUnmap, T::TcgResetWritePointers } },
        { "Pyrite 2 with media encryption",
          Discovery({ LockingDescriptor(MediaEncryption), SscDescriptor(0x0303, 1), drm(0x04) }),
          { T::TcgCrypto } },
        { "no SSC", Discovery({ TperDescriptor(), drm(0x1F) }), {} },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const OpalExt opal(Carrier({ test.discovery }));
        EXPECT_EQ(opal.GetSupportedEraseTypes(), test.types);
    }
}

TEST(OpalExtTest, EraseTimeEstimates)
{
    using T = FirmwareEraseType;
    // Times for overwrite, block, crypto, unmap, reset write pointers; minutes for crypto.
    const OpalExt opal(Carrier({ Discovery(
        { SscDescriptor(0x0203, 1, 0x22), DataRemovalDescriptor(0x1F, 0x04, { 10, 20, 30, 40, 50, 0 }) }) }));
    const struct {
        T type;
        ErrorCode result;
        std::uint64_t seconds;
    } cases[] = {
        { T::TcgCrypto, ErrorCode::Success, 3600 },
        { T::TcgOverwrite, ErrorCode::Success, 20 },
        { T::TcgBlock, ErrorCode::Success, 40 },
        { T::TcgUnmap, ErrorCode::Success, 80 },
        { T::TcgResetWritePointers, ErrorCode::Success, 100 },
        { T::SanitizeCrypto, ErrorCode::InvalidParameter, 0 },
        { T::ScsiFormatUnit, ErrorCode::InvalidParameter, 0 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.type));
        std::uint64_t seconds = 0;
        EXPECT_EQ(opal.GetEraseTimeEstimate(test.type, seconds), test.result);
        EXPECT_EQ(seconds, test.seconds);
    }
    const OpalExt without(Carrier({ OpalV2Discovery() }));
    std::uint64_t seconds = 0;
    EXPECT_EQ(without.GetEraseTimeEstimate(T::TcgCrypto, seconds), ErrorCode::NotSupported);
}

TEST(OpalExtTest, StatusToErrorCode)
{
    const struct {
        int status;
        ErrorCode code;
    } cases[] = {
        { 0, ErrorCode::Success },
        { 1, ErrorCode::AccessDenied },
        { 2, ErrorCode::DeviceError },
        { 6, ErrorCode::DeviceError },
        { 7, ErrorCode::Unknown },
        { 8, ErrorCode::Unknown },
        { 9, ErrorCode::OutOfMemory },
        { 10, ErrorCode::OutOfMemory },
        { 11, ErrorCode::NotSupported },
        { 12, ErrorCode::InvalidParameter },
        { 13, ErrorCode::DeviceError },
        { 15, ErrorCode::DeviceError },
        { 16, ErrorCode::CommandAborted },
        { 17, ErrorCode::BufferTooSmall },
        { 18, ErrorCode::AuthorizationFailed },
        { 63, ErrorCode::Unknown },
        { 112, ErrorCode::Unknown },
        { 113, ErrorCode::AuthorizationFailed },
        { 114, ErrorCode::Unknown },
        { 115, ErrorCode::CommandAborted },
        { 116, ErrorCode::InvalidRange },
        { 117, ErrorCode::DeviceError },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.status);
        EXPECT_EQ(OpalExt::ToErrorCode(static_cast<StatusCode>(test.status)), test.code);
    }
}

TEST(OpalExtTest, MechanismOfEachEraseType)
{
    using M = Opal::DataRemovalMechanism;
    using T = FirmwareEraseType;
    EXPECT_EQ(OpalExt::ToDataRemovalMechanism(T::TcgOverwrite), M::OverwriteDataErase);
    EXPECT_EQ(OpalExt::ToDataRemovalMechanism(T::TcgBlock), M::BlockErase);
    EXPECT_EQ(OpalExt::ToDataRemovalMechanism(T::TcgUnmap), M::Unmap);
    EXPECT_EQ(OpalExt::ToDataRemovalMechanism(T::TcgResetWritePointers), M::ResetWritePointers);
    EXPECT_EQ(OpalExt::ToDataRemovalMechanism(T::TcgCrypto), M::CryptographicErase);
}

TEST(OpalExtTest, SscTypeTexts)
{
    const char* texts[] = { "Undetermined", "Opal V1.0",   "Opal V2.0",   "Opal V2.02", "Opalite",
                            "Enterprise",   "Pyrite V1.0", "Pyrite V2.0", "Ruby" };
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(TcgSscTypeToString(static_cast<TcgSscType>(i)), QString::fromLatin1(texts[i]));
    }
    EXPECT_EQ(TcgSscTypeToString(static_cast<TcgSscType>(9)), "Undetermined");
}

} // namespace
