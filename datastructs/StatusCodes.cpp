#include "datastructs/StatusCodes.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>

namespace Common::DataStructs {

namespace {

struct StatusText {
    std::int32_t code;
    const char* text;
};

// Sorted by code. The sentences are what reports show for a finding.
constexpr StatusText kStatusTexts[] = {
    { 100, QT_TRANSLATE_NOOP("QObject", "The erasure standard is not supported.") },
    { 101, QT_TRANSLATE_NOOP("QObject", "Drive is locked with a password.") },
    { 102, QT_TRANSLATE_NOOP("QObject", "The drive requires a restart to be correctly handled.") },
    { 103, QT_TRANSLATE_NOOP("QObject", "The drive is locked with TCG storage password.") },
    { 104, QT_TRANSLATE_NOOP("QObject", "Last user addressable sector is inaccessible.") },
    { 105, QT_TRANSLATE_NOOP("QObject", "Firmware write protection via hardware is disabled.") },
    { 106, QT_TRANSLATE_NOOP("QObject", "Firmware write protection via software is disabled or its range is zero.") },
    { 107, QT_TRANSLATE_NOOP("QObject", "Some internal attributes (GBB flags) have abnormal values.") },
    { 200, QT_TRANSLATE_NOOP("QObject", "Self-test completed without error.") },
    { 201, QT_TRANSLATE_NOOP("QObject", "Self-test canceled by the user.") },
    { 202, QT_TRANSLATE_NOOP("QObject", "Self-test aborted by internal timeout.") },
    { 203, QT_TRANSLATE_NOOP("QObject", "Self-test aborted by the host.") },
    { 204, QT_TRANSLATE_NOOP("QObject", "Self-test interrupted by the host with a hardware or software reset.") },
    { 205, QT_TRANSLATE_NOOP("QObject", "Self-test fatal error or unknown test error occurred.") },
    { 206, QT_TRANSLATE_NOOP("QObject", "Self-test completed with unknown failure.") },
    { 207, QT_TRANSLATE_NOOP("QObject", "Self-test completed with electrical failure.") },
    { 208, QT_TRANSLATE_NOOP("QObject", "Self-test completed with servo and/or seek test failure.") },
    { 209, QT_TRANSLATE_NOOP("QObject", "Self-test completed with read failure.") },
    { 210,
      QT_TRANSLATE_NOOP("QObject",
                        "Self-test completed with failure and drive is suspected of having handling damage.") },
    { 211, QT_TRANSLATE_NOOP("QObject", "Self-test aborted by SEND DIAGNOSTIC command.") },
    { 212, QT_TRANSLATE_NOOP("QObject", "Self-test aborted by other than SEND DIAGNOSTIC command.") },
    { 213, QT_TRANSLATE_NOOP("QObject", "Self-test unable to complete, unknown error occurred.") },
    { 214, QT_TRANSLATE_NOOP("QObject", "Self-test completed with a failure in the unknown test segment.") },
    { 215, QT_TRANSLATE_NOOP("QObject", "Self-test completed with a failure in the first segment.") },
    { 216, QT_TRANSLATE_NOOP("QObject", "Self-test completed with a failure in the second segment.") },
    { 217, QT_TRANSLATE_NOOP("QObject", "Self-test completed with a failure in another segment.") },
    { 300, QT_TRANSLATE_NOOP("QObject", "Remapped sectors count reaches or exceeds the configured threshold.") },
    { 301, QT_TRANSLATE_NOOP("QObject", "Remapped sectors area was not erased by the user.") },
    { 302, QT_TRANSLATE_NOOP("QObject", "No information available for the parent of action partition.") },
    { 303, QT_TRANSLATE_NOOP("QObject", "Remapped sectors area erasure failed.") },
    { 304, QT_TRANSLATE_NOOP("QObject", "HPA area could not be removed.") },
    { 305, QT_TRANSLATE_NOOP("QObject", "DCO area could not be removed.") },
    { 306, QT_TRANSLATE_NOOP("QObject", "HPA area was not removed by the user.") },
    { 307, QT_TRANSLATE_NOOP("QObject", "DCO area was not removed by the user.") },
    { 308, QT_TRANSLATE_NOOP("QObject", "HPA area content could not be erased.") },
    { 309, QT_TRANSLATE_NOOP("QObject", "DCO area content could not be erased.") },
    { 310, QT_TRANSLATE_NOOP("QObject", "HPA area content was not erased by the user.") },
    { 311, QT_TRANSLATE_NOOP("QObject", "DCO area content was not erased by the user.") },
    { 312, QT_TRANSLATE_NOOP("QObject", "Shadow MBR area content was not erased by the user.") },
    { 313, QT_TRANSLATE_NOOP("QObject", "Persistent Memory Region (PMR) content was not erased.") },
    { 314,
      QT_TRANSLATE_NOOP("QObject",
                        "Persistent Memory Region (PMR) presence cannot be determined due to limitations of the "
                        "Windows platform and area can contain data if it exists.") },
    { 315, QT_TRANSLATE_NOOP("QObject", "NVMe boot partitions content was not erased.") },
    { 316,
      QT_TRANSLATE_NOOP("QObject",
                        "NVMe boot partitions presence cannot be determined due to limitations of the Windows platform "
                        "and area can contain data if it exists.") },
    { 317, QT_TRANSLATE_NOOP("QObject", "Drive has a Replay Protected Memory Block (RPMB) area.") },
    { 318, QT_TRANSLATE_NOOP("QObject", "Drive has detached namespaces that were erased but remain detached.") },
    { 319, QT_TRANSLATE_NOOP("QObject", "Drive has detached namespaces that can contain data.") },
    { 320,
      QT_TRANSLATE_NOOP("QObject",
                        "Host Memory Buffer (HMB) presence was detected but cannot be erased due to limitations of the "
                        "Windows platform and area can contain data.") },
    { 321,
      QT_TRANSLATE_NOOP("QObject",
                        "Controller Memory Buffer (CMB) presence cannot be determined due to limitations of the "
                        "Windows platform and area can contain data if it exists.") },
    { 322, QT_TRANSLATE_NOOP("QObject", "Drive doesn't support remapped sectors erasure.") },
    { 323, QT_TRANSLATE_NOOP("QObject", "Remapped sectors area erased.") },
    { 324, QT_TRANSLATE_NOOP("QObject", "Remapped sectors were removed.") },
    { 325, QT_TRANSLATE_NOOP("QObject", "HPA area content was erased.") },
    { 326, QT_TRANSLATE_NOOP("QObject", "HPA area removed.") },
    { 327, QT_TRANSLATE_NOOP("QObject", "DCO area content was erased.") },
    { 328, QT_TRANSLATE_NOOP("QObject", "DCO area removed.") },
    { 400, QT_TRANSLATE_NOOP("QObject", "Erasure was interrupted and resumed.") },
    { 401, QT_TRANSLATE_NOOP("QObject", "Drive identity check failed, erasure aborted.") },
    { 402, QT_TRANSLATE_NOOP("QObject", "Capacity detection failed for erasure target.") },
    { 403, QT_TRANSLATE_NOOP("QObject", "Capacity of erasure target has changed.") },
    { 404, QT_TRANSLATE_NOOP("QObject", "Computer clock is not compatible with resumed erasure starting point.") },
    { 405, QT_TRANSLATE_NOOP("QObject", "Resumed erasure is too old.") },
    { 406, QT_TRANSLATE_NOOP("QObject", "Number of attempts to resume the erasure exceeds the allowed threshold.") },
    { 500, QT_TRANSLATE_NOOP("QObject", "User cancelled erasure.") },
    { 501, QT_TRANSLATE_NOOP("QObject", "Device is NVMe, see manual for more information.") },
    { 502, QT_TRANSLATE_NOOP("QObject", "Device is SSD, see manual for more information.") },
    { 503, QT_TRANSLATE_NOOP("QObject", "Device is eMMC, see manual for more information.") },
    { 504, QT_TRANSLATE_NOOP("QObject", "Device detected as a Hybrid drive, see manual for more information.") },
    { 505, QT_TRANSLATE_NOOP("QObject", "Device has been cryptographically erased, see manual for more information.") },
    { 506,
      QT_TRANSLATE_NOOP("QObject",
                        "Device has been set back to factory defaults and cryptographically erased with TCG security "
                        "features, see manual for more information.") },
    { 507, QT_TRANSLATE_NOOP("QObject", "Erasure target is offline.") },
    { 508, QT_TRANSLATE_NOOP("QObject", "FORMAT UNIT command failed.") },
    { 509, QT_TRANSLATE_NOOP("QObject", "FORMAT UNIT with SI bit command failed.") },
    { 510, QT_TRANSLATE_NOOP("QObject", "FORMAT NVMe (user data erase) command failed.") },
    { 511, QT_TRANSLATE_NOOP("QObject", "FORMAT NVMe (crypto erase) command failed.") },
    { 512, QT_TRANSLATE_NOOP("QObject", "ENHANCED SECURE ERASE command failed.") },
    { 513, QT_TRANSLATE_NOOP("QObject", "SECURE ERASE command failed.") },
    { 514, QT_TRANSLATE_NOOP("QObject", "BLOCK ERASE EXT command not supported.") },
    { 515, QT_TRANSLATE_NOOP("QObject", "BLOCK ERASE EXT command failed.") },
    { 516, QT_TRANSLATE_NOOP("QObject", "CRYPTO ERASE EXT command not supported.") },
    { 517, QT_TRANSLATE_NOOP("QObject", "Cryptographic erasure has failed.") },
    { 518, QT_TRANSLATE_NOOP("QObject", "OVERWRITE EXT command not supported.") },
    { 519, QT_TRANSLATE_NOOP("QObject", "OVERWRITE EXT command failed.") },
    { 520, QT_TRANSLATE_NOOP("QObject", "Secure Sanitize operation not supported.") },
    { 521, QT_TRANSLATE_NOOP("QObject", "Secure Sanitize operation failed.") },
    { 522, QT_TRANSLATE_NOOP("QObject", "TCG Crypto erase command not supported.") },
    { 523, QT_TRANSLATE_NOOP("QObject", "TCG Crypto erase command failed.") },
    { 524, QT_TRANSLATE_NOOP("QObject", "Write errors count reaches or exceeds the configured threshold.") },
    { 525, QT_TRANSLATE_NOOP("QObject", "Drive has depopulated areas that were not erased and can contain data.") },
    { 526, QT_TRANSLATE_NOOP("QObject", "Process duration timeout reached (%1 hour(s)).") },
    { 527, QT_TRANSLATE_NOOP("QObject", "Erasure speed was below the configured threshold (%1 MB/s).") },
    { 528, QT_TRANSLATE_NOOP("QObject", "%1 sector(s) failed to overwrite.") },
    { 529, QT_TRANSLATE_NOOP("QObject", "Exceeds NIST-Purge.") },
    { 530, QT_TRANSLATE_NOOP("QObject", "Exceeds NIST-Clear.") },
    { 531,
      QT_TRANSLATE_NOOP("QObject",
                        "DISCLAIMER: Some of the drive areas have not been erased by user's choice and may contain "
                        "recoverable user data!") },
    { 532, QT_TRANSLATE_NOOP("QObject", "Drive formatted to %1.") },
    { 533, QT_TRANSLATE_NOOP("QObject", "Failed to format drive to %1.") },
    { 534, QT_TRANSLATE_NOOP("QObject", "Verification does not meet the NIST recommendations.") },
    { 535, QT_TRANSLATE_NOOP("QObject", "Purge command executed successfully.") },
    { 536, QT_TRANSLATE_NOOP("QObject", "Sanitization uses vendor-specific purge commands.") },
    { 599, QT_TRANSLATE_NOOP("QObject", "Verification does not meet the IEEE recommendations.") },
    { 600, QT_TRANSLATE_NOOP("QObject", "User cancelled verification.") },
    { 601, QT_TRANSLATE_NOOP("QObject", "The verification standard is not supported.") },
    { 602, QT_TRANSLATE_NOOP("QObject", "Previously written pattern found.") },
    { 603, QT_TRANSLATE_NOOP("QObject", "Verification failed.") },
    { 604, QT_TRANSLATE_NOOP("QObject", "Read errors count reaches or exceeds the configured threshold.") },
    { 605, QT_TRANSLATE_NOOP("QObject", "%1 sector(s) failed the verification.") },
    { 606,
      QT_TRANSLATE_NOOP("QObject",
                        "Device firmware has not produced a periodic pattern - alternative verification process used. "
                        "Please refer to the manual.") },
    { 607,
      QT_TRANSLATE_NOOP(
          "QObject",
          "Alternative verification (absence of the previously written pattern) used. Please refer to the manual.") },
};

constexpr bool SortedByCode()
{
    return std::is_sorted(std::begin(kStatusTexts), std::end(kStatusTexts),
                          [](const StatusText& left, const StatusText& right) {
                              return left.code < right.code;
                          });
}
static_assert(SortedByCode(), "StatusCodeToText looks codes up by binary search");

} // namespace

std::string StatusCodeToText(std::int32_t code)
{
    const auto* end = std::end(kStatusTexts);
    const auto* it
        = std::lower_bound(std::begin(kStatusTexts), end, code, [](const StatusText& entry, std::int32_t value) {
              return entry.code < value;
          });
    if (it == end || it->code != code) {
        return {};
    }
    return QCoreApplication::translate("QObject", it->text).toStdString();
}

} // namespace Common::DataStructs
