#pragma once

#include "winapi/storage/NtDdScsi.h"

#include <QtGlobal>

namespace StorageTestSupport {

inline constexpr qint64 kMiB = 1024 * 1024;
// The emulated drives' size and the transfer the end-to-end tests read and write in.
inline constexpr qint64 kDriveBytes = 8 * kMiB;
inline constexpr DWORD kChunk = 64 * 1024;

// A SCSI pass-through with room for the sense data after it.
struct Sptd {
    SCSI_PASS_THROUGH_DIRECT header;
    UCHAR sense[32];
};

// What the medium is expected to hold after an erase.
enum class Expect { Zeroes, Pattern, Noise };

} // namespace StorageTestSupport
