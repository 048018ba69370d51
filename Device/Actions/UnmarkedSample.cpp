#include "Device/Actions/UnmarkedSample.h"

#include "Device/Actions/ActionCodes.h"

#include "datastructs/ActionDetails.h"

#include <cstring>
#include <functional>
#include <string_view>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ErrorCode;

namespace {

bool OneByteValue(const std::uint8_t* sector, std::uint32_t size)
{
    return size < 2 || std::memcmp(sector, sector + 1, size - 1) == 0;
}

// Never 0, which stands for "nothing to compare".
std::uint64_t DigestOf(const std::uint8_t* bytes, std::size_t size)
{
    const std::size_t hash
        = std::hash<std::string_view> {}(std::string_view(reinterpret_cast<const char*>(bytes), size));
    return static_cast<std::uint64_t>(hash) | 1;
}

} // namespace

UnmarkedSample::UnmarkedSample(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap)
    : ReadPass(std::move(device), std::move(sectorMap), nullptr)
{
    while (m_targetSectors / m_groupSectors > MaximumDigests) {
        m_groupSectors *= 2;
    }
}

ActionState UnmarkedSample::Execute(const std::atomic<bool>& cancel)
{
    Start();
    const ErrorCode result = Record(cancel);
    UpdateDetails([&](ActionDetails& details) {
        details.Error = result;
    });
    if (result == ErrorCode::Canceled) {
        return Finish(ActionState::Canceled, {});
    }
    return result == ErrorCode::Success ? Finish(ActionState::Success, {})
                                        : Finish(ActionState::Failure, Translated(ActionTexts::ReadFailure));
}

ErrorCode UnmarkedSample::Record(const std::atomic<bool>& cancel)
{
    m_comparing = false;
    m_recorded = false;
    m_holding = 0;
    m_unread = 0;
    const ErrorCode result = RunPass(cancel);
    m_recorded = result == ErrorCode::Success;
    return result;
}

ErrorCode UnmarkedSample::Judge(const std::atomic<bool>& cancel, const ErasedContent& content)
{
    if (m_device && content.GetSectorSize() != m_device->GetLogicalSectorSize()) {
        return ErrorCode::InvalidParameter;
    }
    m_judge = &content;
    const ErrorCode result = Record(cancel);
    m_judge = nullptr;
    m_kept.clear();
    m_recorded = false;
    return result;
}

ErrorCode UnmarkedSample::Compare(const std::atomic<bool>& cancel, std::uint64_t& unchanged, std::uint64_t& readErrors)
{
    unchanged = 0;
    readErrors = 0;
    if (!m_recorded) {
        return ErrorCode::InvalidParameter;
    }
    m_comparing = true;
    const ErrorCode result = RunPass(cancel);
    unchanged = m_unchanged;
    readErrors = m_readErrors;
    return result;
}

ErrorCode UnmarkedSample::RunPass(const std::atomic<bool>& cancel)
{
    if (!m_device || !m_sectorMap) {
        return ErrorCode::InvalidParameter;
    }
    if (m_targetSectors == 0) {
        m_digests.clear();
        return ErrorCode::Success;
    }
    PassSettings settings;
    settings.transferName = "Read";
    std::uint64_t remainder = 0;
    settings.chunkLimit = AlignToPhysical(*m_device, ChunkLimit(*m_device), remainder);
    m_sectorsProcessed = 0;
    return RunSectorPass(cancel, settings);
}

ErrorCode UnmarkedSample::BeginPass()
{
    // Again from the start after a reopen: the chunks come in the map's order each pass.
    m_next = 0;
    m_unchanged = 0;
    m_readErrors = 0;
    m_chunkFailed = false;
    if (!m_comparing) {
        m_holding = 0;
        m_unread = 0;
        m_digests.clear();
        m_digests.reserve(static_cast<std::size_t>(m_targetSectors / m_groupSectors + 1));
    }
    return ErrorCode::Success;
}

ErrorCode UnmarkedSample::PrepareChunk(AlignedBuffer& io, std::uint64_t start, std::uint64_t count)
{
    const std::uint64_t bytes = count * m_device->GetLogicalSectorSize();
    if (bytes > UINT32_MAX) {
        return ErrorCode::InvalidParameter;
    }
    if (!io.Resize(static_cast<std::uint32_t>(bytes))) {
        return ErrorCode::OutOfMemory;
    }
    io.SetFirstSector(start);
    io.SetSectorCount(static_cast<std::uint32_t>(count));
    return ErrorCode::Success;
}

ErrorCode UnmarkedSample::Delivered(AlignedBuffer& io, std::uint64_t /*start*/, std::uint64_t count, ErrorCode read)
{
    const ErrorCode result = read;
    if (!m_judge) {
        return result;
    }
    // Judged on the thread that read the chunk, beside the reads and checks of the others;
    // its check counts what was found.
    std::uint64_t kept = 0;
    const std::uint32_t sectorSize = m_device->GetLogicalSectorSize();
    for (std::uint64_t i = 0; result == ErrorCode::Success && i < count; ++i) {
        const std::uint8_t* sector = io.Data() + i * sectorSize;
        kept += m_judge->IsErased(sector, i > 0 ? sector - sectorSize : nullptr) ? 0 : 1;
    }
    const std::lock_guard<std::mutex> lock(m_keptMutex);
    m_kept[&io] = kept;
    return result;
}

ErrorCode UnmarkedSample::ChunkFailed(ErrorCode /*error*/)
{
    m_chunkFailed = true;
    return ErrorCode::Success;
}

ErrorCode UnmarkedSample::ChunkDone(AlignedBuffer& io, std::uint64_t /*start*/, std::uint64_t count)
{
    const std::uint32_t sectorSize = m_device->GetLogicalSectorSize();
    const bool failed = m_chunkFailed;
    m_chunkFailed = false;
    if (failed) {
        ++(m_comparing ? m_readErrors : m_unread);
    }
    if (m_judge) {
        // The last transfer into this block read this chunk when it did not fail.
        const std::lock_guard<std::mutex> lock(m_keptMutex);
        m_holding += failed ? 0 : m_kept[&io];
        return ErrorCode::Success;
    }
    if (!m_comparing && !failed) {
        m_readBefore->Note(io.Data(), count, sectorSize);
    }
    for (std::uint64_t first = 0; first < count; first += m_groupSectors) {
        const std::uint64_t sectors = std::min(m_groupSectors, count - first);
        const std::uint8_t* bytes = io.Data() + first * sectorSize;
        if (!m_comparing) {
            Digest digest;
            for (std::uint64_t i = 0; !failed && i < sectors; ++i) {
                digest.holding += OneByteValue(bytes + i * sectorSize, sectorSize) ? 0 : 1;
            }
            if (digest.holding != 0) {
                digest.value = DigestOf(bytes, static_cast<std::size_t>(sectors * sectorSize));
            }
            m_holding += digest.holding;
            m_digests.push_back(digest);
            continue;
        }
        if (m_next >= m_digests.size()) {
            // The chunks of the map are those of the recording: another map or geometry.
            return ErrorCode::InvalidParameter;
        }
        const Digest& before = m_digests[m_next++];
        if (!failed && before.value != 0
            && DigestOf(bytes, static_cast<std::size_t>(sectors * sectorSize)) == before.value) {
            m_unchanged += before.holding;
        }
    }
    return ErrorCode::Success;
}

ErrorCode UnmarkedSample::PassResult(ErrorCode /*last*/)
{
    // A last chunk that could not be read was counted (or left out) like any other.
    if (m_comparing && m_next != m_digests.size()) {
        return ErrorCode::InvalidParameter;
    }
    return ErrorCode::Success;
}
