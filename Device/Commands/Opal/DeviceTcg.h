#pragma once

#include "Device/Commands/Opal/SecurityCarrier.h"
#include "Device/Standards/FirmwareEraseType.h"

#include "datastructs/ErrorCode.h"
#include "datastructs/StorageDevice.h"

#include <cstdint>
#include <memory>
#include <string>

// The TCG operations of the base device, over the device's security carrier and its
// record. Each runs a fresh level 0 discovery. The device logs the call and checks
// the quirk that forbids the TCG revert before it calls these.
namespace Opal {

// Fills the record's TCG fields and notifications; nothing changes for a drive
// without TCG.
void DetermineTcgSupport(const std::shared_ptr<ISecurityCarrier>& device, Common::DataStructs::StorageDevice& record);
// Checks the PSID against the drive and keeps it in the record when it is right.
// 6 without TCG, else the outcome of the check.
Common::DataStructs::ErrorCode SetPsid(const std::shared_ptr<ISecurityCarrier>& device,
                                       Common::DataStructs::StorageDevice& record, const std::string& psid);
// The TCG firmware erase of type 5 to 9 with the drive's MSID: 6 without TCG, 10 while
// the record says TCG is locked, else the first failing step's code.
Common::DataStructs::ErrorCode TcgRevertTper(const std::shared_ptr<ISecurityCarrier>& device,
                                             const Common::DataStructs::StorageDevice& record, FirmwareEraseType type);
// Reverts with the stored PSID and clears the record's lock flags and notifications.
Common::DataStructs::ErrorCode TcgRevertTperWithPsid(const std::shared_ptr<ISecurityCarrier>& device,
                                                     Common::DataStructs::StorageDevice& record);
// The drive's own time for a TCG erase method, at least 30 s; false when the drive
// does not offer the method or gives no time.
bool EstimateTcgEraseTime(const std::shared_ptr<ISecurityCarrier>& device, FirmwareEraseType type,
                          std::uint64_t& seconds);

} // namespace Opal
