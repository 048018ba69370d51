#include "datastructs/Operation.h"

#include "JsonCompare.h"

#include <gtest/gtest.h>

using namespace Common::DataStructs;

namespace {

const char* kDefaultWipeReport
    = R"({"StorageDeviceUUID":"","PatternId":"","PatternName":"","OverwritePasses":0,)"
      R"("ReadErrors":0,"WriteErrors":0,"DirtySectors":0,"HPAFound":false,"HPARemoved":false,"DCOFound":false,)"
      R"("DCORemoved":false,"DCOLockFound":false,"DCOLockRemoved":false,"DCOLockWarning":"","AMAXFound":false,)"
      R"("AMAXRemoved":false,"SecurityLocked":false,"SecurityFrozenFound":false,"SecurityFrozenRemoved":false,)"
      R"("PreSmartOverall":"","PostSmartOverall":"","TotalSectors":0,"SectorsOverwritten":0,"SectorsNotOverwritten":0,)"
      R"("SectorsVerified":0,"EnhancedSecureErasePasses":0,"SanitizeDeviceCryptoErasePasses":0,)"
      R"("SanitizeDeviceBlockErasePasses":0,"SanitizeDeviceOverwritePasses":0,"TcgFirmwarePasses":0,"FormatUnitPasses":0,)"
      R"("TrimPasses":0,"NistWipeLevel":1,"RequiredNistWipeLevel":1,"NistWipeLevelReason":"","IeeeErasureLevel":1,)"
      R"("RequiredIeeeErasureLevel":1,"IeeeErasureLevelReason":""})";

WipeOperation FilledWipe()
{
    WipeOperation w;
    w.StorageDeviceUUID = "DRIVE-1";
    w.PatternId = "7";
    w.PatternName = "Pattern";
    w.OverwritePasses = 3;
    w.FirmwareOverwrites = "SANITIZE";
    w.ReadErrors = 1;
    w.WriteErrors = 2;
    w.DirtySectors = 18446744073709551615ull;
    w.HPAFound = true;
    w.HPARemoved = false;
    w.DCOFound = true;
    w.DCORemoved = true;
    w.DCOLockFound = false;
    w.DCOLockRemoved = true;
    w.DCOLockWarning = "lock";
    w.AMAXFound = true;
    w.AMAXRemoved = false;
    w.SecurityLocked = true;
    w.SecurityFrozenFound = false;
    w.SecurityFrozenRemoved = true;
    w.PreSmartOverall = "PASSED";
    w.PostSmartOverall = "FAILED!";
    w.TotalSectors = 1000;
    w.SectorsOverwritten = 999;
    w.SectorsNotOverwritten = 1;
    w.SectorsVerified = 500;
    w.EnhancedSecureErasePasses = 4;
    w.SanitizeDeviceCryptoErasePasses = 5;
    w.SanitizeDeviceBlockErasePasses = 6;
    w.SanitizeDeviceOverwritePasses = 7;
    w.TcgFirmwarePasses = 8;
    w.FormatUnitPasses = 9;
    w.TrimPasses = 10;
    w.NistWipeLevel = 3;
    w.RequiredNistWipeLevel = 2;
    w.NistWipeLevelReason = "nist";
    w.IeeeErasureLevel = 2;
    w.RequiredIeeeErasureLevel = 3;
    w.IeeeErasureLevelReason = "ieee";
    return w;
}

const char* kFilledWipeMessage
    = R"({"StorageDeviceUUID":"DRIVE-1","PatternId":"7","PatternName":"Pattern","OverwritePasses":3,)"
      R"("FirmwareOverwrites":"SANITIZE","ReadErrors":1,"WriteErrors":2,"DirtySectors":18446744073709551615,)"
      R"("HPAFound":true,"HPARemoved":false,"DCOFound":true,"DCORemoved":true,"DCOLockFound":false,"DCOLockRemoved":true,)"
      R"("DCOLockWarning":"lock","AMAXFound":true,"AMAXRemoved":false,"SecurityLocked":true,"SecurityFrozenFound":false,)"
      R"("SecurityFrozenRemoved":true,"PreSmartOverall":"PASSED","PostSmartOverall":"FAILED!","TotalSectors":1000,)"
      R"("SectorsOverwritten":999,"SectorsNotOverwritten":1,"SectorsVerified":500,"EnhancedSecureErasePasses":4,)"
      R"("SanitizeDeviceCryptoErasePasses":5,"SanitizeDeviceBlockErasePasses":6,"SanitizeDeviceOverwritePasses":7,)"
      R"("TcgFirmwarePasses":8,"FormatUnitPasses":9,"TrimPasses":10,"NistWipeLevel":3,"RequiredNistWipeLevel":2,)"
      R"("NistWipeLevelReason":"nist","IeeeErasureLevel":2,"RequiredIeeeErasureLevel":3,"IeeeErasureLevelReason":"ieee"})";

std::string WithoutMember(std::string text, const std::string& member)
{
    text.erase(text.find(member), member.size());
    return text;
}

} // namespace

TEST(OperationTest, WipeOperationForms)
{
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(WipeOperation()), kDefaultWipeReport));
    std::string defaultMessage = kDefaultWipeReport;
    defaultMessage.insert(defaultMessage.find(R"("ReadErrors")"), R"("FirmwareOverwrites":"",)");
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(WipeOperation()), defaultMessage));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(FilledWipe()), kFilledWipeMessage));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(FilledWipe()),
                                      WithoutMember(kFilledWipeMessage, R"("FirmwareOverwrites":"SANITIZE",)")));
}

TEST(OperationTest, VerifyOperationForms)
{
    const char* defaults
        = R"({"StorageDeviceUUID":"","Method":"","ExpectedRepeatingBytePattern":"","ExpectedPercentToVerify":"",)"
          R"("ActualPercentVerified":"","TotalSectors":0,"SectorsVerified":0,"SectorsSkippedAtBeginning":0,"SectorsSkippedAtEnd":0,)"
          R"("ReadErrors":0,"DirtySectors":0,"DCOFound":false,"DCOLockFound":false,"HPAFound":false,"AMAXFound":false,)"
          R"("SecurityLocked":false,"SecurityFrozen":false,"PreSmartOverall":"","PostSmartOverall":""})";
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(VerifyOperation()), defaults));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(VerifyOperation()), defaults));

    VerifyOperation v;
    v.StorageDeviceUUID = "D";
    v.Method = "Full";
    v.ExpectedRepeatingBytePattern = "0x00";
    v.ExpectedPercentToVerify = "100";
    v.ActualPercentVerified = "99";
    v.TotalSectors = 10;
    v.SectorsVerified = 9;
    v.SectorsSkippedAtBeginning = -1;
    v.SectorsSkippedAtEnd = 2;
    v.ReadErrors = 3;
    v.DirtySectors = 4;
    v.DCOFound = true;
    v.DCOLockFound = false;
    v.HPAFound = true;
    v.AMAXFound = false;
    v.SecurityLocked = true;
    v.SecurityFrozen = true;
    v.PreSmartOverall = "PASSED";
    v.PostSmartOverall = "";
    const char* filled
        = R"({"StorageDeviceUUID":"D","Method":"Full","ExpectedRepeatingBytePattern":"0x00","ExpectedPercentToVerify":"100",)"
          R"("ActualPercentVerified":"99","TotalSectors":10,"SectorsVerified":9,"SectorsSkippedAtBeginning":-1,"SectorsSkippedAtEnd":2,)"
          R"("ReadErrors":3,"DirtySectors":4,"DCOFound":true,"DCOLockFound":false,"HPAFound":true,"AMAXFound":false,)"
          R"("SecurityLocked":true,"SecurityFrozen":true,"PreSmartOverall":"PASSED","PostSmartOverall":""})";
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(v), filled));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(v), filled));
}

TEST(OperationTest, SelfTestAndReimagingForms)
{
    const char* defaultSelfTest = R"({"StorageDeviceUUID":"","TestType":0,"Result":1})";
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(SelfTest()), defaultSelfTest));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(SelfTest()), defaultSelfTest));
    SelfTest s;
    s.StorageDeviceUUID = "D";
    s.TestType = 3;
    s.Result = 2;
    const char* filledSelfTest = R"({"StorageDeviceUUID":"D","TestType":3,"Result":2})";
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(s), filledSelfTest));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(s), filledSelfTest));

    const char* defaultReimaging = R"({"UUID":"","ReportUUID":"","ImageName":""})";
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(ReimagingOperation()), defaultReimaging));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(ReimagingOperation()), defaultReimaging));
    ReimagingOperation r;
    r.UUID = "R";
    r.ReportUUID = "P";
    r.ImageName = "win.wim";
    const char* filledReimaging = R"({"UUID":"R","ReportUUID":"P","ImageName":"win.wim"})";
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(r), filledReimaging));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(r), filledReimaging));
}

TEST(OperationTest, DefaultOperationForms)
{
    const auto op = std::make_shared<Operation>();
    EXPECT_TRUE(JsonCompare::SameJson(
        op->ToJsonString(),
        R"({"Type":0,"UUID":"","SecurityCode":"","StartTime":"","EndTime":"","Result":1,)"
        R"("FailureReason":"","Options":"","SelfTest":null,"WipeOperation":null,"VerifyOperation":null,)"
        R"("HardwareTestOperation":null,"ReimagingOperation":null,"Exceptions":[]})"));
    const auto message = Json::ToMessageText(*op);
    EXPECT_TRUE(JsonCompare::IsCompact(message));
    EXPECT_TRUE(JsonCompare::SameJson(
        message,
        R"({"Type":0,"UUID":"","SecurityCode":"","StartTime":"","EndTime":"","Result":1,)"
        R"("FailureReason":"","Options":"","SelfTest":null,"WipeOperation":null,"VerifyOperation":null,)"
        R"("HardwareTestOperation":null,"ReimagingOperation":null,"Steps":[],"Exceptions":[]})"));
}

TEST(OperationTest, ErasureOperationForms)
{
    Operation op;
    op.Type = 1;
    op.UUID = "OP-1";
    op.SecurityCode = "1234";
    op.StartTime = "2026-01-02T03:04:05Z";
    op.EndTime = "2026-01-02T04:04:05Z";
    op.Result = 5;
    op.FailureReason = "Write errors";
    op.Options = "a=1";
    op.WipeOperation = std::make_shared<WipeOperation>(FilledWipe());
    ActionDetails step;
    step.ActionType = 1;
    step.ActionState = ActionState::Success;
    step.Error = ErrorCode::Success;
    op.Steps.push_back(step);
    op.Exceptions.push_back(OperationException::WithType1(524, "more"));

    const std::string head
        = R"({"Type":1,"UUID":"OP-1","SecurityCode":"1234","StartTime":"2026-01-02T03:04:05Z",)"
          R"("EndTime":"2026-01-02T04:04:05Z","Result":5,"FailureReason":"Write errors","Options":"a=1",)"
          R"("SelfTest":null,"WipeOperation":)";
    const std::string tail = R"(,"VerifyOperation":null,"HardwareTestOperation":null,"ReimagingOperation":null,)";
    const std::string stepText
        = R"({"ActionType":1,"ActionState":5,"State":0,"Error":0,"FailureReason":"","ReadErrors":0,)"
          R"("WriteErrors":0,"DirtySectors":0,"StartTime":"0","EndTime":"0","Speed":0.0,)"
          R"("SectorsProcessed":0,"TargetSectorsToProcess":0,"Pattern":""})";
    const std::string text524 = "Write errors count reaches or exceeds the configured threshold.";

    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(op),
                                      head + kFilledWipeMessage + tail + R"("Steps":[)" + stepText
                                          + R"(],"Exceptions":[)" + R"({"Type":1,"Id":524,"Message":")" + text524
                                          + R"(","Information":"more","Sectors":0}]})"));
    EXPECT_TRUE(JsonCompare::SameJson(op.ToJsonString(),
                                      head + WithoutMember(kFilledWipeMessage, R"("FirmwareOverwrites":"SANITIZE",)")
                                          + tail + R"("Exceptions":[{"Id":524,"Message":")" + text524 + R"("}]})"));
}

TEST(OperationTest, ReportTextIsIndentedAndEndsWithoutNewline)
{
    Operation op;
    op.Exceptions.push_back(OperationException(101));
    const auto text = op.ToJsonString();
    EXPECT_EQ(text.substr(0, 16), "{\n    \"Type\": 0,");
    EXPECT_NE(text.find("    \"Exceptions\": [\n        {\n            \"Id\": 101,\n"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '}');
}

TEST(OperationTest, DeviceIdentifier)
{
    auto wipe = [](const std::string& id) {
        auto w = std::make_shared<WipeOperation>();
        w->StorageDeviceUUID = id;
        return w;
    };
    auto verify = [](const std::string& id) {
        auto v = std::make_shared<VerifyOperation>();
        v->StorageDeviceUUID = id;
        return v;
    };
    auto selfTest = [](const std::string& id) {
        auto s = std::make_shared<SelfTest>();
        s->StorageDeviceUUID = id;
        return s;
    };
    auto reimage = [](const std::string& id) {
        auto r = std::make_shared<ReimagingOperation>();
        r->UUID = id;
        return r;
    };
    struct Case {
        std::shared_ptr<WipeOperation> w;
        std::shared_ptr<VerifyOperation> v;
        std::shared_ptr<SelfTest> s;
        std::shared_ptr<ReimagingOperation> r;
        bool hardwareTest;
        const char* expected;
    };
    const Case cases[] = {
        { nullptr, nullptr, nullptr, nullptr, false, "" },
        { wipe("W"), verify("V"), selfTest("S"), reimage("R"), false, "W" },
        { wipe(""), verify("X"), nullptr, nullptr, false, "X" },
        { nullptr, nullptr, selfTest("S"), reimage("R"), false, "S" },
        { wipe(""), verify(""), selfTest(""), reimage("R"), false, "R" },
        { nullptr, nullptr, nullptr, nullptr, true, "" },
    };
    for (const auto& c : cases) {
        Operation op;
        op.WipeOperation = c.w;
        op.VerifyOperation = c.v;
        op.SelfTest = c.s;
        op.ReimagingOperation = c.r;
        if (c.hardwareTest) {
            op.HardwareTestOperation = std::make_shared<HardwareTestOperation>();
            op.HardwareTestOperation->Results.push_back(TestResultInfo());
        }
        EXPECT_EQ(op.GetDeviceIdentifier(), c.expected);
    }
}
