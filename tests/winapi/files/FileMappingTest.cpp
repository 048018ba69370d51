#include "winapi/files/FileMapping.h"

#include "winapi/base/Errors.h"
#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/storage/FileApi.h"
#include "winapi/WinapiTestSupport.h"

#include "support/TestMachine.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using WinapiTestSupport::Sentinel;

// OPEN_EXISTING makes a missing file an INVALID_HANDLE_VALUE instead of a new empty file, so a
// wrong path shows up here and not later as a mapping error.
HANDLE Open(const wchar_t* path, DWORD access = GENERIC_READ)
{
    return CreateFileW(path, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

TEST(FileMapping, AViewReadsTheFileInPlaceAndOutlivesItsHandles)
{
    TestMachine machine;
    // 204800 bytes. The size must exceed FileMappingAllocationGranularity: the second view starts
    // at that offset, and its compared length is the size less the granularity.
    QByteArray content(200 * 1024, '\0');
    // 7 shares no factor with 256, so the bytes run 0, 7, 14 and so on through every value before
    // repeating. A zeroed page or a view shifted by a few bytes would not compare equal.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    machine.WriteFile("drives/C/data.bin", content);
    const HANDLE file = Open(L"C:\\data.bin");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    LARGE_INTEGER size {};
    SetLastError(Sentinel);
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size.QuadPart, content.size());
    EXPECT_EQ(GetLastError(), Sentinel);

    // A maximum size of 0 takes the file's current size. The last error must still be Sentinel
    // afterwards, as success leaves it alone.
    const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(GetLastError(), Sentinel);
    // The file handle goes before the first view is made, and the mapping handle goes before the
    // views are read. The mapping must therefore keep the file open by itself, and the views must
    // keep the mapping's memory.
    EXPECT_TRUE(CloseHandle(file));
    // A length of 0 maps from the offset to the end, here the whole file; the next view does the
    // same from one granularity in.
    const void* whole = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(whole, nullptr);
    const void* tail = MapViewOfFile(mapping, FILE_MAP_READ, 0, FileMappingAllocationGranularity, 0);
    ASSERT_NE(tail, nullptr);
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_EQ(std::memcmp(whole, content.constData(), std::size_t(content.size())), 0);
    EXPECT_EQ(std::memcmp(tail, content.constData() + FileMappingAllocationGranularity,
                          std::size_t(content.size()) - FileMappingAllocationGranularity),
              0);
    // A view is the file itself, not a copy taken when it was mapped.
    QFile rewrite(machine.Path("drives/C/data.bin"));
    // ReadWrite keeps the existing content, so the seven bytes replace the start of the file.
    // WriteOnly would cut the file to nothing under the live views.
    ASSERT_TRUE(rewrite.open(QIODevice::ReadWrite));
    rewrite.write("changed");
    // Closing flushes QFile's buffer; before that the bytes may not have reached the file that the
    // view shows.
    rewrite.close();
    EXPECT_EQ(std::memcmp(whole, "changed", 7), 0);

    EXPECT_TRUE(UnmapViewOfFile(whole));
    EXPECT_TRUE(UnmapViewOfFile(tail));
    SetLastError(Sentinel);
    // The address was a view until the unmapping above, so a second call must find it gone and not
    // unmap anything again.
    EXPECT_FALSE(UnmapViewOfFile(whole));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

TEST(FileMapping, RefusesWhatAReaderCannotHave)
{
    TestMachine machine;
    machine.WriteFile("drives/C/data.bin", QByteArray(100, 'd'));
    machine.WriteFile("drives/C/empty.bin", QByteArray());
    const HANDLE file = Open(L"C:\\data.bin");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    struct Refusal {
        const char* what;
        DWORD protect;
        DWORD sizeLow;
        DWORD error;
    };
    // 101 is one byte more than the file holds. A read-only mapping cannot grow its file, so the
    // size is refused.
    for (const Refusal& refusal : { Refusal { "read-write", 0x04, 0, ERROR_INVALID_PARAMETER },
                                    Refusal { "beyond the file", PAGE_READONLY, 101, ERROR_INVALID_PARAMETER } }) {
        SetLastError(Sentinel);
        EXPECT_EQ(CreateFileMappingW(file, nullptr, refusal.protect, 0, refusal.sizeLow, nullptr), nullptr)
            << refusal.what;
        EXPECT_EQ(GetLastError(), refusal.error) << refusal.what;
    }
    SetLastError(Sentinel);
    EXPECT_EQ(CreateFileMappingW(nullptr, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    const HANDLE empty = Open(L"C:\\empty.bin");
    SetLastError(Sentinel);
    // With a maximum size of 0 the mapping would take the file's own size, which is also 0, and
    // there is nothing to map. That has an error of its own, unlike a size that is too large.
    EXPECT_EQ(CreateFileMappingW(empty, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
    CloseHandle(empty);

    // The handle itself is good, but it was opened without read access, which a read-only mapping
    // needs.
    const HANDLE writeOnly = Open(L"C:\\data.bin", GENERIC_WRITE);
    SetLastError(Sentinel);
    EXPECT_EQ(CreateFileMappingW(writeOnly, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(writeOnly);

    const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    struct ViewRefusal {
        const char* what;
        DWORD access;
        DWORD offset;
        SIZE_T bytes;
        DWORD error;
    };
    // 4096 is a page boundary but not a multiple of the allocation granularity, and offsets must
    // be. 101 bytes is one past the end of the mapping; the view of exactly 100 after the loop is
    // the largest that fits.
    for (const ViewRefusal& refusal : { ViewRefusal { "write access", 0x0002, 0, 0, ERROR_ACCESS_DENIED },
                                        ViewRefusal { "unaligned", FILE_MAP_READ, 4096, 0, ERROR_MAPPED_ALIGNMENT },
                                        ViewRefusal { "too long", FILE_MAP_READ, 0, 101, ERROR_ACCESS_DENIED } }) {
        SetLastError(Sentinel);
        EXPECT_EQ(MapViewOfFile(mapping, refusal.access, 0, refusal.offset, refusal.bytes), nullptr) << refusal.what;
        EXPECT_EQ(GetLastError(), refusal.error) << refusal.what;
    }
    const void* exact = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 100);
    EXPECT_NE(exact, nullptr);
    UnmapViewOfFile(exact);
    SetLastError(Sentinel);
    // The file handle is still open, so this is refused for the kind of object it names and not
    // for being closed.
    EXPECT_EQ(MapViewOfFile(file, FILE_MAP_READ, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(mapping);
    CloseHandle(file);
}

TEST(FileMapping, FileSizeIsForFilesOnly)
{
    TestMachine machine;
    LARGE_INTEGER size {};
    SetLastError(Sentinel);
    EXPECT_FALSE(GetFileSizeEx(nullptr, &size));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    machine.WriteFile("drives/C/sparse.bin", QByteArray());
    QFile sparse(machine.Path("drives/C/sparse.bin"));
    // 5 << 32 is 21474836480 bytes, which splits into a high part of 5 and a low part of 0; a size
    // cut to 32 bits would read as 0. The cast is needed because shifting a 32-bit int by 32 is
    // undefined. Resizing extends the file without writing that much data.
    ASSERT_TRUE(sparse.resize(qint64(5) << 32));
    const HANDLE file = Open(L"C:\\sparse.bin");
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size.u.HighPart, 5);
    EXPECT_EQ(size.u.LowPart, 0u);
    CloseHandle(file);
    sparse.remove();
}
