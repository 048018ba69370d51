/*
 * Translates the imaging library's result codes into text and its restore stages into a user step
 * and a progress state, all from two constant tables. Result codes are found by binary search,
 * which works only because a compile-time check proves the order of the first table. Both stage
 * functions go through the same row look-up, so the step and the state of a stage cannot come from
 * different rows. Every input gets an answer: an unlisted code is shown as a number, an unlisted
 * stage takes the first row.
 */
#include "Operations/ImagingTexts.h"

#include "datastructs/ProgressStates.h"
#include "reimaging/Progress.h"
#include "reimaging/Result.h"

#include <QObject>

#include <algorithm>
#include <array>

namespace {

namespace Code = tov::imaging::ResultCode;
using tov::imaging::RestoreStage;

struct CodeText {
    std::int32_t code;
    // The untranslated source text. QT_TRANSLATE_NOOP only marks the literal for extraction, and
    // its context "QObject" has to match the QObject::tr call in the look-up, or the translation
    // is not found.
    const char* text;
};

// Sorted by code for the look-up.
constexpr std::array<CodeText, 47> codeTexts { {
    { Code::Success, QT_TRANSLATE_NOOP("QObject", "Success") },
    { Code::SystemError, QT_TRANSLATE_NOOP("QObject", "System error") },
    { Code::InsufficientPrivileges, QT_TRANSLATE_NOOP("QObject", "Insufficient privileges") },
    { Code::OutOfMemory, QT_TRANSLATE_NOOP("QObject", "Out of memory") },
    { Code::OperationCancelled, QT_TRANSLATE_NOOP("QObject", "Operation cancelled") },
    { Code::OperationTimedOut, QT_TRANSLATE_NOOP("QObject", "Operation timed out") },
    { Code::InvalidParameter, QT_TRANSLATE_NOOP("QObject", "Invalid parameter") },
    { Code::NullPointer, QT_TRANSLATE_NOOP("QObject", "Null pointer") },
    { Code::PartitionNotFound, QT_TRANSLATE_NOOP("QObject", "Partition not found") },
    { Code::ImageNotFound, QT_TRANSLATE_NOOP("QObject", "Image not found") },
    { Code::UnsupportedFormat, QT_TRANSLATE_NOOP("QObject", "Unsupported format") },
    { Code::InvalidPath, QT_TRANSLATE_NOOP("QObject", "Invalid path") },
    { Code::AlreadyInitialized, QT_TRANSLATE_NOOP("QObject", "Already initialized") },
    { Code::NotInitialized, QT_TRANSLATE_NOOP("QObject", "Not initialized") },
    { Code::CorruptedImage, QT_TRANSLATE_NOOP("QObject", "Corrupted image") },
    { Code::UnsupportedVersion, QT_TRANSLATE_NOOP("QObject", "Unsupported version") },
    { Code::CompressionError, QT_TRANSLATE_NOOP("QObject", "Compression error") },
    { Code::DecompressionError, QT_TRANSLATE_NOOP("QObject", "Decompression error") },
    { Code::ImageFormatMismatch, QT_TRANSLATE_NOOP("QObject", "Image format mismatch") },
    { Code::InvalidImageHeader, QT_TRANSLATE_NOOP("QObject", "Invalid image header") },
    { Code::MissingImageIndex, QT_TRANSLATE_NOOP("QObject", "Missing image index") },
    { Code::ReadError, QT_TRANSLATE_NOOP("QObject", "Read error") },
    { Code::WriteError, QT_TRANSLATE_NOOP("QObject", "Write error") },
    { Code::InsufficientSpace, QT_TRANSLATE_NOOP("QObject", "Insufficient space") },
    { Code::AccessDenied, QT_TRANSLATE_NOOP("QObject", "Access denied") },
    { Code::FileNotFound, QT_TRANSLATE_NOOP("QObject", "File not found") },
    { Code::PathNotFound, QT_TRANSLATE_NOOP("QObject", "Path not found") },
    { Code::DeviceBusy, QT_TRANSLATE_NOOP("QObject", "Device busy") },
    { Code::NetworkError, QT_TRANSLATE_NOOP("QObject", "Network error") },
    { Code::IntegrityCheckFailed, QT_TRANSLATE_NOOP("QObject", "Integrity check failed") },
    { Code::SizeValidationFailed, QT_TRANSLATE_NOOP("QObject", "Size validation failed") },
    { Code::FormatValidationFailed, QT_TRANSLATE_NOOP("QObject", "Format validation failed") },
    { Code::ChecksumMismatch, QT_TRANSLATE_NOOP("QObject", "Checksum mismatch") },
    { Code::PartitionSizeMismatch, QT_TRANSLATE_NOOP("QObject", "Partition size mismatch") },
    { Code::FileSystemError, QT_TRANSLATE_NOOP("QObject", "File system error") },
    { Code::WindowsApiError, QT_TRANSLATE_NOOP("QObject", "Windows API error") },
    { Code::WimApiError, QT_TRANSLATE_NOOP("QObject", "WIM API error") },
    { Code::InvalidConfiguration, QT_TRANSLATE_NOOP("QObject", "Invalid configuration") },
    { Code::UnsupportedCompressionType, QT_TRANSLATE_NOOP("QObject", "Unsupported compression type") },
    { Code::InvalidBufferSize, QT_TRANSLATE_NOOP("QObject", "Invalid buffer size") },
    { Code::InvalidExclusionPattern, QT_TRANSLATE_NOOP("QObject", "Invalid exclusion pattern") },
    { Code::ConflictingOptions, QT_TRANSLATE_NOOP("QObject", "Conflicting options") },
    { Code::DiskNotFound, QT_TRANSLATE_NOOP("QObject", "Disk not found") },
    { Code::DiskInUse, QT_TRANSLATE_NOOP("QObject", "Disk in use") },
    { Code::DiskReadOnly, QT_TRANSLATE_NOOP("QObject", "Disk is read-only") },
    { Code::PartitioningFailed, QT_TRANSLATE_NOOP("QObject", "Partitioning failed") },
    { Code::FormatFailed, QT_TRANSLATE_NOOP("QObject", "Format failed") },
} };

// Compares each entry with its neighbour, which is enough to prove the order of the whole table.
constexpr bool SortedByCode()
{
    for (std::size_t i = 1; i < codeTexts.size(); ++i) {
        // Equal codes fail too, so a code cannot have two texts. Removing a row without lowering
        // the array size leaves a last entry with code 0 and a null text, and that fails here as
        // well when the code before it is zero or more.
        if (codeTexts[i - 1].code >= codeTexts[i].code) {
            return false;
        }
    }
    return true;
}
// A misplaced row stops the build. Without this the binary search could miss a code that is in the
// table and report it as unknown.
static_assert(SortedByCode(), "the look-up needs the result texts sorted by code");

struct StageRow {
    RestoreStage stage;
    // Need not rise from row to row: the drivers row has 7 and the recovery row after it has 6.
    std::int32_t step;
    std::uint32_t progressState;
};

// By stage value. The steps follow the order a restore runs in, which sets up the
// recovery environment before the drivers.
constexpr std::array<StageRow, 9> stageRows { {
    { RestoreStage::Initializing, 1, ProgressStates::Initializing },
    { RestoreStage::Partitioning, 2, ProgressStates::FormattingDevice },
    { RestoreStage::Analyzing, 3, ProgressStates::Analyzing },
    { RestoreStage::Applying, 4, ProgressStates::Processing },
    { RestoreStage::InstallingBootloader, 5, ProgressStates::InstallingBootloader },
    { RestoreStage::InstallingDrivers, 7, ProgressStates::InstallingDrivers },
    { RestoreStage::InstallingRecovery, 6, ProgressStates::InstallingRecoveryEnvironment },
    { RestoreStage::Finalizing, 8, ProgressStates::Finalizing },
    { RestoreStage::Done, 9, ProgressStates::Done },
} };

// Compares as integers, so a raw number can be looked up without first being cast to an enum value
// it may not have. The reference points into the constant table and stays valid.
const StageRow& RowOf(std::int32_t stage)
{
    for (const StageRow& row : stageRows) {
        if (static_cast<std::int32_t>(row.stage) == stage) {
            return row;
        }
    }
    // The fallback depends on Initializing staying the first row. It gives step 1, which is never
    // above the current step of a running re-image, so an unlisted stage cannot move that
    // operation forward.
    return stageRows.front();
}

} // namespace

std::string ImagingErrorToString(std::int32_t code)
{
    // Finds the first entry whose code is not below the wanted one, in about six comparisons for
    // 47 entries.
    const auto it
        = std::lower_bound(codeTexts.begin(), codeTexts.end(), code, [](const CodeText& entry, std::int32_t wanted) {
              return entry.code < wanted;
          });
    // The search ends past the table when the code is above all entries, so that is tested before
    // the entry is read. A code that falls in a gap lands on the next higher entry, which the
    // equality test turns down.
    if (it != codeTexts.end() && it->code == code) {
        // Translated at each call, so the text follows the translator installed at that moment.
        return QObject::tr(it->text).toStdString();
    }
    // Keeps the number so that the record still identifies the failure: -7, if no row has it,
    // reads "Unknown error (-7)".
    return QObject::tr("Unknown error (%1)").arg(code).toStdString();
}

std::int32_t ImagingStageToStep(std::int32_t stage)
{
    return RowOf(stage).step;
}

std::int32_t ImagingStageToProgressState(std::int32_t stage)
{
    // The table holds the state unsigned, while the progress record takes it signed.
    return static_cast<std::int32_t>(RowOf(stage).progressState);
}
