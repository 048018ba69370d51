#include "datastructs/Job.h"
#include "datastructs/Workflow.h"
#include "datastructs/WorkflowBlob.h"

#include "JsonCompare.h"

#include <gtest/gtest.h>

using namespace Common::DataStructs;

namespace {

std::shared_ptr<Workflow> FilledWorkflow()
{
    auto sub = std::make_shared<Workflow>();
    sub->Id = 2;
    sub->Name = "Sub";
    sub->Version = "1.1";
    sub->Result = "ok";
    sub->StartTime = "s2";
    sub->EndTime = "e2";
    sub->ReportBlobsAtSystemLevel = true;

    auto first = std::make_shared<WorkflowBlob>();
    first->ItemId = 10;
    first->Type = "erase";
    first->Result = "running";
    first->Parameters.emplace_back("standard", "7", "");
    first->Parameters.emplace_back("data", "AAEC", "binary");
    auto second = std::make_shared<WorkflowBlob>();
    second->ItemId = 11;
    second->Type = "subworkflow";
    second->Result = "success";
    second->SubWorkflow = sub;

    auto run = std::make_shared<Workflow>();
    run->Id = 1;
    run->Name = "Main";
    run->Version = "3";
    run->Result = "failed";
    run->StartTime = "s1";
    run->EndTime = "e1";
    run->Blobs = { first, second };
    return run;
}

const std::string kFirstBlob
    = R"({"ItemId":10,"Type":"erase","Result":"running","Parameters":[)"
      R"({"Key":"standard","Value":"7","Type":""},{"Key":"data","Value":"AAEC","Type":"binary"}],)"
      R"("SubWorkflow":null})";

const std::string kWorkflowReport = R"({"Id":1,"Name":"Main","Version":"3","Result":"failed","Blobs":[)" + kFirstBlob
    + R"(,{"ItemId":11,"Type":"subworkflow","Result":"success","Parameters":[],"SubWorkflow":)"
    + R"({"Id":2,"Name":"Sub","Version":"1.1","Result":"ok","Blobs":[]}}]})";

const std::string kWorkflowMessage
    = R"({"Id":1,"Name":"Main","Version":"3","Result":"failed","StartTime":"s1","EndTime":"e1","Blobs":[)" + kFirstBlob
    + R"(,{"ItemId":11,"Type":"subworkflow","Result":"success","Parameters":[],"SubWorkflow":)"
    + R"({"Id":2,"Name":"Sub","Version":"1.1","Result":"ok","StartTime":"s2","EndTime":"e2","Blobs":[],)"
    + R"("ReportBlobsAtSystemLevel":true}}],"ReportBlobsAtSystemLevel":false})";

} // namespace

TEST(JobTest, DefaultWorkflowAndBlobForms)
{
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(Workflow()),
                                      R"({"Id":0,"Name":"","Version":"","Result":"","Blobs":[]})"));
    EXPECT_TRUE(
        JsonCompare::SameJson(Json::ToMessageText(Workflow()),
                              R"({"Id":0,"Name":"","Version":"","Result":"","StartTime":"","EndTime":"","Blobs":[],)"
                              R"("ReportBlobsAtSystemLevel":false})"));
    const char* blob = R"({"ItemId":0,"Type":"","Result":"","Parameters":[],"SubWorkflow":null})";
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(WorkflowBlob()), blob));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(WorkflowBlob()), blob));
}

TEST(JobTest, NestedWorkflowIsWrittenInTheSameForm)
{
    const auto run = FilledWorkflow();
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(*run), kWorkflowReport));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(*run), kWorkflowMessage));
}

TEST(JobTest, DefaultJobForms)
{
    const auto job = std::make_shared<Job>();
    const char* expected
        = R"({"Name":"","UUID":"","Number":0,"Action":1,"UserFields":[],"Operations":[],"TpmAction":1,)"
          R"("EntityInformation":[],"Workflow":null})";
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(*job), expected));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(*job), expected));
}

TEST(JobTest, FilledJobForms)
{
    Job job;
    job.Name = "Job 1";
    job.UUID = "J";
    job.Number = 4;
    job.Action = 2;
    UserField field;
    field.Index = 1;
    field.Name = "Site";
    field.Value = "HQ";
    job.UserFields.push_back(field);
    auto op = std::make_shared<Operation>();
    op->Type = 5;
    op->Steps.emplace_back();
    op->Exceptions.push_back(OperationException(200));
    job.Operations.push_back(op);
    job.TpmAction = 0;
    job.EntityInformation.emplace_back("Asset", "42", "string");
    job.Workflow = FilledWorkflow();

    const std::string text200 = "Self-test completed without error.";
    const std::string opHead
        = R"({"Type":5,"UUID":"","SecurityCode":"","StartTime":"","EndTime":"","Result":1,"FailureReason":"",)"
          R"("Options":"","SelfTest":null,"WipeOperation":null,"VerifyOperation":null,)"
          R"("HardwareTestOperation":null,"ReimagingOperation":null,)";
    const std::string step
        = R"({"ActionType":0,"ActionState":0,"State":0,"Error":1,"FailureReason":"","ReadErrors":0,)"
          R"("WriteErrors":0,"DirtySectors":0,"StartTime":"0","EndTime":"0","Speed":0.0,"SectorsProcessed":0,)"
          R"("TargetSectorsToProcess":0,"Pattern":""})";
    const std::string head = R"({"Name":"Job 1","UUID":"J","Number":4,"Action":2,"UserFields":[)";
    const std::string entity
        = R"("TpmAction":0,"EntityInformation":[{"Key":"Asset","Value":"42","Type":"string"}],"Workflow":)";

    EXPECT_TRUE(JsonCompare::SameJson(
        Json::ToReportText(job),
        head + R"({"Index":1,"Name":"Site","Value":"HQ","ValidationPattern":"","PatternHint":"","DefaultValue":"",)"
            + R"("UseDefaultValue":false,"ShowInEditor":true}],"Operations":[)" + opHead
            + R"("Exceptions":[{"Id":200,"Message":")" + text200 + R"("}]}],)" + entity + kWorkflowReport + "}"));
    EXPECT_TRUE(JsonCompare::SameJson(
        Json::ToMessageText(job),
        head + R"({"Index":1,"Name":"Site","Value":"HQ","Required":false,"IsTextField":true,"IsMultiSelect":false,)"
            + R"("MaxLength":60,"PromptOptions":[],"ValidationPattern":"","PatternHint":"","DefaultValue":"",)"
            + R"("UseDefaultValue":false,"ShowInEditor":true,"Locked":false,"PerDevice":false,"EntityId":-1}],"Operations":[)"
            + opHead + R"("Steps":[)" + step + R"(],"Exceptions":[{"Type":0,"Id":200,"Message":")" + text200
            + R"(","Information":"","Sectors":0}]}],)" + entity + kWorkflowMessage + "}"));
}
