/*
 * Packs the given members into a byte vector through libarchive. writeArchive creates the handle,
 * lets applyFormat pick the container and compression, opens it with appendToBuffer as the sink,
 * then writes a header and the data for each member and closes. Format and filter have to be set
 * before the open, and the output is complete only after a successful close. Owning pointers free
 * the handle and the entry when an exception leaves early.
 */
#include "startup/qml/Corvane/TovCommon/ArchiveWriter.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace TovCommon {

namespace {

struct HandleDeleter {
    void operator()(archive* handle) const { archive_write_free(handle); }
};
using Handle = std::unique_ptr<archive, HandleDeleter>;

struct EntryDeleter {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// The sink grows with what the library hands it: a fixed room sized from the members
// overflows with many members that do not compress.
la_ssize_t appendToBuffer(archive*, void* buffer, const void* bytes, size_t length)
{
    auto* output = static_cast<std::vector<std::uint8_t>*>(buffer);
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    output->insert(output->end(), first, first + length);
    // The result tells libarchive how many bytes were consumed; the whole block is taken, so
    // nothing is offered again.
    return static_cast<la_ssize_t>(length);
}

// Sets the container and, for the tar kinds, one compression filter around the whole stream. Zip
// gets no filter because it compresses each member inside its own format.
void applyFormat(archive* handle, ArchiveFormat format)
{
    switch (format) {
    case ArchiveFormat::TarGzip:
        archive_write_add_filter_gzip(handle);
        archive_write_set_format_ustar(handle);
        return;
    case ArchiveFormat::TarXz:
        archive_write_add_filter_xz(handle);
        archive_write_set_format_ustar(handle);
        return;
    case ArchiveFormat::TarZstd:
        archive_write_add_filter_zstd(handle);
        archive_write_set_format_ustar(handle);
        return;
    case ArchiveFormat::Zip:
        archive_write_set_format_zip(handle);
        return;
    case ArchiveFormat::TarBzip2:
        archive_write_add_filter_bzip2(handle);
        archive_write_set_format_ustar(handle);
        return;
    }
    // Reached only by a number cast to the enum from outside its values, such as 9, since each
    // enumerator returns above.
    throw std::invalid_argument(ArchiveWriter::UnsupportedFormat + std::to_string(static_cast<unsigned>(format)));
}

} // namespace

std::vector<std::uint8_t> ArchiveWriter::writeArchive(const std::map<std::string, ArchiveEntry>& entries,
                                                      ArchiveFormat format)
{
    // Declared before the handle: freeing a handle that was not closed flushes into it.
    std::vector<std::uint8_t> output;
    Handle handle(archive_write_new());
    if (!handle)
        throw std::runtime_error(OpenFailed);
    applyFormat(handle.get(), format);

    // The compressed stream ends where its data ends, not padded to a whole block.
    archive_write_set_bytes_in_last_block(handle.get(), 1);
    // The address of output comes back to appendToBuffer as its buffer argument. The null
    // callbacks are for opening and closing, which a vector does not need.
    if (archive_write_open(handle.get(), &output, nullptr, appendToBuffer, nullptr) != ARCHIVE_OK)
        throw std::runtime_error(OpenFailed);

    // The map's key sets the order and names the member in error texts; the name stored in the
    // archive is member.path.
    for (const auto& [path, member] : entries) {
        int result = ARCHIVE_OK;
        {
            std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
            // The header goes out ahead of the data and announces its size, so the size has to be
            // set before archive_write_header.
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.data.size()));
            archive_entry_set_pathname(entry.get(), member.path.c_str());
            archive_entry_set_filetype(entry.get(), member.fileType);
            archive_entry_set_perm(entry.get(), member.permissions);
            archive_entry_set_mtime(entry.get(), static_cast<time_t>(member.modificationTime), 0);
            result = archive_write_header(handle.get(), entry.get());
        }
        // A warning (a field the format had to round) still writes the member.
        if (result < ARCHIVE_WARN)
            throw std::runtime_error(WriteFailed + std::to_string(result) + WriteFailedFile + path);
        // A member without data is complete with its header.
        if (member.data.empty())
            continue;
        const la_ssize_t written = archive_write_data(handle.get(), member.data.data(), member.data.size());
        if (written < 0)
            throw std::runtime_error(WriteFailed + std::to_string(written) + WriteFailedFile + path);
        // libarchive can accept fewer bytes than offered without reporting an error, so the count
        // is compared as well.
        if (static_cast<std::size_t>(written) < member.data.size())
            throw std::runtime_error(ShortWrite + path);
    }

    // Closing pushes the compressor's remaining bytes and the archive's end records through the
    // sink, so a failure may first show here. Unlike at the header, a warning also fails the
    // archive.
    if (const int result = archive_write_close(handle.get()); result != ARCHIVE_OK) {
        // The error text may be null when the library recorded none.
        const char* text = archive_error_string(handle.get());
        throw std::runtime_error(CloseFailed + std::to_string(result) + ": " + (text ? text : ""));
    }
    return output;
}

} // namespace TovCommon
