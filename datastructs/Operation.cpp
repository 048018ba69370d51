#include "datastructs/Operation.h"

#include "common/Options.h"

namespace Common::DataStructs {

template <class W>
void Operation::Write(W& writer) const
{
    writer.StartObject();
    Json::Field(writer, "Type", Type);
    Json::Field(writer, "UUID", UUID);
    Json::Field(writer, "SecurityCode", SecurityCode);
    Json::Field(writer, "StartTime", StartTime);
    Json::Field(writer, "EndTime", EndTime);
    Json::Field(writer, "Result", Result);
    Json::Field(writer, "FailureReason", FailureReason);
    Json::Field(writer, "Options", Options);
    Json::Field(writer, "SelfTest", SelfTest);
    Json::Field(writer, "WipeOperation", WipeOperation);
    Json::Field(writer, "VerifyOperation", VerifyOperation);
    Json::Field(writer, "HardwareTestOperation", HardwareTestOperation);
    Json::Field(writer, "ReimagingOperation", ReimagingOperation);
    if constexpr (!Json::IsReportForm<W>) {
        Json::Field(writer, "Steps", Steps);
    }
    Json::Field(writer, "Exceptions", Exceptions);
    writer.EndObject();
}

std::shared_ptr<Operation> Operation::Create(std::int32_t type, const ::Options& options)
{
    auto operation = std::make_shared<Operation>();
    operation->Type = type;
    operation->Options = options.OperationOptionsText(static_cast<unsigned>(type));
    return operation;
}

void Operation::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void Operation::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

std::string Operation::ToJsonString() const
{
    return Json::ToReportText(*this);
}

std::string Operation::GetDeviceIdentifier() const
{
    if (WipeOperation && !WipeOperation->StorageDeviceUUID.empty()) {
        return WipeOperation->StorageDeviceUUID;
    }
    if (VerifyOperation && !VerifyOperation->StorageDeviceUUID.empty()) {
        return VerifyOperation->StorageDeviceUUID;
    }
    if (SelfTest && !SelfTest->StorageDeviceUUID.empty()) {
        return SelfTest->StorageDeviceUUID;
    }
    if (ReimagingOperation && !ReimagingOperation->UUID.empty()) {
        return ReimagingOperation->UUID;
    }
    return {};
}

} // namespace Common::DataStructs
