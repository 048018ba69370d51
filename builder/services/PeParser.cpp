#include "builder/services/PeParser.h"

#ifndef _WIN32
#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/files/FileMapping.h"
#include "winapi/storage/FileApi.h"
#endif

#include "builder/services/FileUtilities.h"

#include <QLoggingCategory>
#include <QSet>

#include <optional>

namespace {

Q_LOGGING_CATEGORY(lcBuilderPeParser, "builder.peparser")

// Field offsets of the PE/COFF specification: the DOS header's e_lfanew, then offsets from
// the "PE\0\0" signature (24 bytes of signature and file header before the optional header).
constexpr quint64 MinimumFileSize = 64;
constexpr quint64 MaximumFileSize = 0x80000000ull;
constexpr quint64 PeOffsetField = 60;
constexpr quint32 PeSignature = 0x00004550;
constexpr quint16 DosSignature = 0x5A4D;
constexpr quint64 SectionCountField = 6;
constexpr quint64 OptionalHeaderSizeField = 20;
constexpr quint64 OptionalHeaderStart = 24;
constexpr quint64 SectionEntrySize = 40;
constexpr quint16 Pe32Magic = 0x10B;
constexpr quint16 Pe32PlusMagic = 0x20B;
constexpr quint64 ImportDescriptorSize = 20;
constexpr quint64 ImportNameField = 12;
constexpr quint64 DelayDescriptorSize = 32;
constexpr quint64 DelayNameField = 4;
// Bit 0 of a delay descriptor's attributes: its addresses are relative (the current format).
constexpr quint32 DelayRvaBased = 0x1;
// The longest library name taken, as the Windows path limit.
constexpr quint64 MaximumNameLength = 260;
constexpr quint32 ImportDirectoryIndex = 1;
constexpr quint32 DelayDirectoryIndex = 13;

// Where the two optional-header layouts keep the fields read here.
struct Layout {
    quint64 minimumOptionalHeader;
    quint64 directoryCountField;
    quint64 importAddressField;
    quint64 delayAddressField;
};
constexpr Layout Pe32Layout { 224, 116, 128, 224 };
constexpr Layout Pe32PlusLayout { 240, 132, 144, 240 };

// A parse of one view; every read is checked against the file's size.
class ViewReader {
public:
    ViewReader(const uchar* view, quint64 size)
        : m_view(view)
        , m_size(size)
    {
    }

    quint16 U16(quint64 offset) const { return quint16(m_view[offset] | (m_view[offset + 1] << 8)); }
    quint32 U32(quint64 offset) const
    {
        return quint32(m_view[offset]) | (quint32(m_view[offset + 1]) << 8) | (quint32(m_view[offset + 2]) << 16)
            | (quint32(m_view[offset + 3]) << 24);
    }
    quint64 Size() const { return m_size; }

    void SetSections(quint64 table, quint32 count)
    {
        m_sectionTable = table;
        m_sectionCount = count;
    }

    // The file offset of needed bytes at a relative virtual address, when one section's raw
    // data holds them all.
    std::optional<quint64> RvaToOffset(quint32 rva, quint64 needed) const
    {
        if (rva == 0)
            return std::nullopt;
        for (quint32 i = 0; i < m_sectionCount; ++i) {
            const quint64 entry = m_sectionTable + SectionEntrySize * i;
            const quint64 virtualSize = U32(entry + 8);
            const quint64 virtualAddress = U32(entry + 12);
            const quint64 rawSize = U32(entry + 16);
            const quint64 rawOffset = U32(entry + 20);
            const quint64 extent = virtualSize ? virtualSize : rawSize;
            if (rva < virtualAddress || rva >= virtualAddress + extent)
                continue;
            const quint64 delta = rva - virtualAddress;
            if (delta + needed > rawSize || rawOffset + delta + needed > m_size)
                return std::nullopt;
            return rawOffset + delta;
        }
        return std::nullopt;
    }

    QString Name(quint32 rva) const
    {
        const std::optional<quint64> start = RvaToOffset(rva, 1);
        if (!start)
            return {};
        quint64 end = *start;
        while (end < m_size && end - *start < MaximumNameLength && m_view[end] != 0)
            ++end;
        return QString::fromLatin1(reinterpret_cast<const char*>(m_view + *start), qsizetype(end - *start)).toLower();
    }

private:
    const uchar* m_view;
    quint64 m_size;
    quint64 m_sectionTable = 0;
    quint32 m_sectionCount = 0;
};

// Appends a name not yet in the list; the set keeps a file with many names linear.
void AddName(QStringList& names, QSet<QString>& known, const QString& name)
{
    if (name.isEmpty() || known.contains(name))
        return;
    known.insert(name);
    names.append(name);
}

// Closes what the constructor opened, on every path.
struct OpenedFile {
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr;
    const void* view = nullptr;
    ~OpenedFile()
    {
        if (view)
            UnmapViewOfFile(view);
        if (mapping)
            CloseHandle(mapping);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
};

} // namespace

PeParser::PeParser(const QString& path)
{
    OpenedFile opened;
    opened.file = CreateFileW(toLongPath(path).toStdWString().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened.file == INVALID_HANDLE_VALUE) {
        qCDebug(lcBuilderPeParser) << "PeParser: failed to open file:" << path << "error:" << GetLastError();
        return;
    }
    LARGE_INTEGER size {};
    if (!GetFileSizeEx(opened.file, &size)) {
        qCDebug(lcBuilderPeParser) << "PeParser: GetFileSizeEx failed for:" << path << "error:" << GetLastError();
        return;
    }
    if (size.QuadPart < qint64(MinimumFileSize) || quint64(size.QuadPart) > MaximumFileSize) {
        qCDebug(lcBuilderPeParser) << "PeParser: file size out of range:" << path << "size:" << size.QuadPart;
        return;
    }
    opened.mapping = CreateFileMappingW(opened.file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!opened.mapping) {
        qCDebug(lcBuilderPeParser) << "PeParser: CreateFileMapping failed for:" << path << "error:" << GetLastError();
        return;
    }
    opened.view = MapViewOfFile(opened.mapping, FILE_MAP_READ, 0, 0, 0);
    if (!opened.view) {
        qCDebug(lcBuilderPeParser) << "PeParser: MapViewOfFile failed for:" << path << "error:" << GetLastError();
        return;
    }
    parseView(static_cast<const uchar*>(opened.view), quint64(size.QuadPart), path);
}

PeParser PeParser::fromView(const uchar* view, quint64 size, const QString& name)
{
    PeParser parser;
    parser.parseView(view, size, name);
    return parser;
}

void PeParser::parseView(const uchar* view, quint64 size, const QString& name)
{
    ViewReader reader(view, size);
    if (size < MinimumFileSize || reader.U16(0) != DosSignature) {
        qCDebug(lcBuilderPeParser) << "PeParser: no MZ signature:" << name;
        return;
    }
    const auto peOffset = qint32(reader.U32(PeOffsetField));
    if (peOffset <= 0 || quint64(peOffset) + OptionalHeaderStart > size) {
        qCDebug(lcBuilderPeParser) << "PeParser: PE header offset out of range:" << name << "offset:" << peOffset;
        return;
    }
    const auto pe = quint64(peOffset);
    if (reader.U32(pe) != PeSignature) {
        qCDebug(lcBuilderPeParser) << "PeParser: no PE signature:" << name;
        return;
    }
    const quint32 sectionCount = reader.U16(pe + SectionCountField);
    const quint64 optionalSize = reader.U16(pe + OptionalHeaderSizeField);
    const quint64 sectionTable = pe + OptionalHeaderStart + optionalSize;
    if (sectionTable > size) {
        qCDebug(lcBuilderPeParser) << "PeParser: optional header beyond the file:" << name << "size:" << optionalSize;
        return;
    }
    if (sectionTable + SectionEntrySize * sectionCount > size) {
        qCDebug(lcBuilderPeParser) << "PeParser: section table beyond the file:" << name << "sections:" << sectionCount;
        return;
    }
    if (optionalSize < 2) {
        qCDebug(lcBuilderPeParser) << "PeParser: optional-header size too small:" << name << "size:" << optionalSize;
        return;
    }
    const quint16 magic = reader.U16(pe + OptionalHeaderStart);
    if (magic != Pe32Magic && magic != Pe32PlusMagic) {
        qCDebug(lcBuilderPeParser).nospace()
            << "PeParser: unknown optional-header magic: " << name << " magic: 0x" << Qt::hex << magic;
        return;
    }
    const Layout& layout = magic == Pe32PlusMagic ? Pe32PlusLayout : Pe32Layout;
    if (optionalSize < layout.minimumOptionalHeader) {
        qCDebug(lcBuilderPeParser) << "PeParser: optional-header size too small:" << name << "size:" << optionalSize;
        return;
    }
    const quint32 directoryCount = reader.U32(pe + layout.directoryCountField);
    const quint32 importAddress
        = directoryCount > ImportDirectoryIndex ? reader.U32(pe + layout.importAddressField) : 0;
    const quint32 delayAddress = directoryCount > DelayDirectoryIndex ? reader.U32(pe + layout.delayAddressField) : 0;
    isValid = true;

    reader.SetSections(sectionTable, sectionCount);
    QSet<QString> known;
    if (const std::optional<quint64> first = reader.RvaToOffset(importAddress, ImportDescriptorSize)) {
        for (quint64 descriptor = *first;; descriptor += ImportDescriptorSize) {
            const quint32 nameAddress = reader.U32(descriptor + ImportNameField);
            if (nameAddress == 0)
                break;
            AddName(imports, known, reader.Name(nameAddress));
            if (descriptor + 2 * ImportDescriptorSize > size)
                break;
        }
    }
    known.clear();
    if (const std::optional<quint64> first = reader.RvaToOffset(delayAddress, DelayDescriptorSize)) {
        for (quint64 descriptor = *first;; descriptor += DelayDescriptorSize) {
            const quint32 nameAddress = reader.U32(descriptor + DelayNameField);
            if (nameAddress == 0)
                break;
            if (reader.U32(descriptor) & DelayRvaBased)
                AddName(delayImports, known, reader.Name(nameAddress));
            else
                qCDebug(lcBuilderPeParser) << "PeParser: skipping VA-based delay import descriptor (old format)";
            if (descriptor + 2 * DelayDescriptorSize > size)
                break;
        }
    }
}
