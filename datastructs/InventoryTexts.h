#pragma once

#include <cstdint>
#include <string>

namespace Common::DataStructs {

// Firmware boot mode: 0 "Unknown", 1 "Legacy", 2 "UEFI"; empty otherwise.
std::string BiosModeToString(std::int32_t mode);
// Enrolment with the management portal: 0 "Unknown", 1 "Enrolled", 2 "Not enrolled",
// 3 "Not processed", 4 "Not available", 5 "Validating"; empty otherwise.
std::string EnrollmentStatusToString(std::int32_t status);

} // namespace Common::DataStructs
