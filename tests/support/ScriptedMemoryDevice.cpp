#include "ScriptedMemoryDevice.h"

#include "Device/Buffers/AlignedBuffer.h"

using Common::DataStructs::ErrorCode;
using Common::DataStructs::SelfTestType;

ErrorCode ScriptedMemoryDevice::Read(AlignedBuffer& buffer)
{
    if (m_unreadable != 0) {
        if (m_unreadable > 0) {
            --m_unreadable;
        }
        return ErrorCode::DeviceNotReady;
    }
    return MemoryDevice::Read(buffer);
}

ErrorCode ScriptedMemoryDevice::Write(AlignedBuffer& buffer)
{
    const ErrorCode result = MemoryDevice::Write(buffer);
    if (onWrite) {
        onWrite(buffer.Size());
    }
    return result;
}

ErrorCode ScriptedMemoryDevice::FirmwareErase(FirmwareEraseType type)
{
    erased.push_back(type);
    if (onCommand) {
        onCommand();
    }
    const auto found = eraseResults.find(type);
    const ErrorCode result = found == eraseResults.end() ? ErrorCode::Success : found->second;
    if (result == ErrorCode::Success) {
        if (eraseFill >= 0) {
            FillAll(static_cast<std::uint8_t>(eraseFill));
        }
        m_unreadable = unreadableAfterErase;
    }
    return result;
}

ErrorCode ScriptedMemoryDevice::GetFirmwareProgress(FirmwareEraseType, double& percent)
{
    if (onCommand) {
        onCommand();
    }
    if (progress.empty()) {
        percent = 100.0;
        return ErrorCode::Success;
    }
    const ProgressAnswer answer = progress.front();
    progress.pop_front();
    percent = answer.percent;
    return answer.result;
}

ErrorCode ScriptedMemoryDevice::EstimateFirmwareEraseTime(FirmwareEraseType type, std::uint64_t& seconds)
{
    const auto found = estimates.find(type);
    seconds = found == estimates.end() ? 0 : found->second;
    return ErrorCode::Success;
}

ErrorCode ScriptedMemoryDevice::GatherSmartData(Common::DataStructs::Smart& out)
{
    if (smartResult == ErrorCode::Success) {
        out = smart;
    }
    return smartResult;
}

ErrorCode ScriptedMemoryDevice::GetErrorLogCount(std::uint64_t& count)
{
    count = errorLogCount;
    return errorLogResult;
}

ErrorCode ScriptedMemoryDevice::StartSelfTest(SelfTestType type, bool captive)
{
    selfTestStarts.emplace_back(type, captive);
    return type == SelfTestType::Abort ? abortResult : selfTestStartResult;
}

ErrorCode ScriptedMemoryDevice::CheckSelfTestStatus()
{
    ++statusQueries;
    if (selfTestStatus.empty()) {
        return ErrorCode::Success;
    }
    const ErrorCode status = selfTestStatus.front();
    selfTestStatus.pop_front();
    return status;
}

ErrorCode ScriptedMemoryDevice::Trim()
{
    ++trims;
    return trimResult;
}

ErrorCode ScriptedMemoryDevice::RestoreElementsAndRebuild()
{
    ++restores;
    return restoreResult;
}

ErrorCode ScriptedMemoryDevice::CheckDepopulationComplete()
{
    ++depopulationChecks;
    ErrorCode status = depopulationStatusAfter;
    if (!depopulationStatus.empty()) {
        status = depopulationStatus.front();
        depopulationStatus.pop_front();
    }
    if (status == ErrorCode::Success) {
        GetStorageDevice().DepopulatedElementCount = elementsLeft;
    }
    return status;
}

ErrorCode ScriptedMemoryDevice::TcgRevertTperWithPsid()
{
    ++reverts;
    return revertResult;
}
