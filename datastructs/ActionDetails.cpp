#include "datastructs/ActionDetails.h"

#include "datastructs/Ticks.h"

#include <algorithm>
#include <initializer_list>

namespace Common::DataStructs {

namespace {

bool IsOneOf(std::uint32_t type, std::initializer_list<ActionType> kinds)
{
    return std::any_of(kinds.begin(), kinds.end(), [type](ActionType kind) {
        return ToInt(kind) == type;
    });
}

std::string TicksToSecondsText(std::int64_t ticks)
{
    return std::to_string(ticks / Common::DataStructs::TicksPerSecond);
}

} // namespace

void ActionDetails::WriteJson(MessageWriter& writer) const
{
    writer.StartObject();
    Json::Field(writer, "ActionType", ActionType);
    Json::Field(writer, "ActionState", ActionState);
    Json::Field(writer, "State", State);
    Json::Field(writer, "Error", Error);
    Json::Field(writer, "FailureReason", FailureReason);
    Json::Field(writer, "ReadErrors", ReadErrors);
    Json::Field(writer, "WriteErrors", WriteErrors);
    Json::Field(writer, "DirtySectors", DirtySectors);
    Json::Field(writer, "StartTime", TicksToSecondsText(StartTime));
    Json::Field(writer, "EndTime", TicksToSecondsText(EndTime));
    Json::Field(writer, "Speed", Speed);
    Json::Field(writer, "SectorsProcessed", SectorsProcessed);
    Json::Field(writer, "TargetSectorsToProcess", TargetSectorsToProcess);
    Json::Field(writer, "Pattern", Pattern);
    writer.EndObject();
}

bool ActionDetails::IsOverwriteAction() const
{
    using enum DataStructs::ActionType;
    return IsOneOf(ActionType,
                   { Overwrite, OverwriteSmartSsd, FirmwareErase, PostOverwritePass, OverwritePreFirmware });
}

bool ActionDetails::IsVerifyAction() const
{
    using enum DataStructs::ActionType;
    return IsOneOf(ActionType, { FullVerify, PartialVerify, VerifyPostFirmware });
}

bool ActionDetails::IsProgressAction() const
{
    using enum DataStructs::ActionType;
    return IsOneOf(ActionType,
                   { Overwrite, OverwriteSmartSsd, FullVerify, PartialVerify, FirmwareErase, SelfTest,
                     PostOverwritePass, OverwritePreFirmware, VerifyPostFirmware });
}

bool ActionDetails::IsIndeterminateAction() const
{
    using enum DataStructs::ActionType;
    return IsOneOf(ActionType,
                   { Trim, SmartGather, EncryptionKeyReset, ZeroFirstSector, TagDrive, PreflightCheck, PsidRevert,
                     DepopulationRemove });
}

bool ActionDetails::IsSkippedOrSucceeded() const
{
    return ActionState == DataStructs::ActionState::Skipped || ActionState == DataStructs::ActionState::Success;
}

} // namespace Common::DataStructs
