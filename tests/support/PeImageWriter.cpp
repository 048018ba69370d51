#include "support/PeImageWriter.h"

#include <QtEndian>

namespace {

// The layout of the PE/COFF specification.
constexpr int HeadersSize = 0x400;
constexpr int ImportDescriptorSize = 20;
constexpr int DelayDescriptorSize = 32;

void Put16(QByteArray& bytes, qsizetype at, quint16 value)
{
    if (at + 2 <= bytes.size())
        qToLittleEndian(value, bytes.data() + at);
}

void Put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    if (at + 4 <= bytes.size())
        qToLittleEndian(value, bytes.data() + at);
}

} // namespace

PeImageWriter::PeImageWriter(Format format)
    : m_format(format)
    , m_optionalHeaderSize(format == Format::Pe32Plus ? 240 : 224)
    , m_magic(format == Format::Pe32Plus ? 0x20B : 0x10B)
{
}

void PeImageWriter::AddImport(const QByteArray& name)
{
    m_imports.append(Entry { name, 0, true });
}

void PeImageWriter::AddImportAt(quint32 nameAddress)
{
    m_imports.append(Entry { QByteArray(), nameAddress, true });
}

void PeImageWriter::AddImportPastRawData()
{
    m_imports.append(Entry { QByteArray(), 0, true, true });
}

void PeImageWriter::AddDelayImport(const QByteArray& name, bool rvaBased)
{
    m_delayImports.append(Entry { name, 0, rvaBased });
}

QByteArray PeImageWriter::Build() const
{
    // The section: import descriptors and their zero terminator, delay descriptors and
    // theirs, then the names.
    const qsizetype importsSize = ImportDescriptorSize * (m_imports.size() + 1);
    const qsizetype delaysSize = DelayDescriptorSize * (m_delayImports.size() + 1);
    QByteArray section(importsSize + delaysSize, '\0');
    auto addName = [&section](const QByteArray& name, bool terminated) {
        const auto address = quint32(SectionAddress + section.size());
        section.append(name);
        if (terminated)
            section.append('\0');
        return address;
    };
    for (qsizetype i = 0; i < m_delayImports.size(); ++i) {
        const Entry& entry = m_delayImports[i];
        const qsizetype at = importsSize + DelayDescriptorSize * i;
        Put32(section, at, entry.rvaBased ? 1 : 0);
        Put32(section, at + 4, addName(entry.name, true));
    }
    for (qsizetype i = 0; i < m_imports.size(); ++i) {
        const Entry& entry = m_imports[i];
        const bool last = i == m_imports.size() - 1;
        const quint32 address
            = entry.name.isEmpty() ? entry.nameAddress : addName(entry.name, !(last && m_lastNameUnterminated));
        Put32(section, ImportDescriptorSize * i + 12, address);
    }
    for (qsizetype i = 0; i < m_imports.size(); ++i)
        if (m_imports[i].pastRawData)
            Put32(section, ImportDescriptorSize * i + 12, quint32(SectionAddress + section.size()));

    QByteArray file(HeadersSize, '\0');
    Put16(file, 0, 0x5A4D);
    Put32(file, 60, quint32(m_peOffset));
    const qsizetype pe = m_peOffset;
    if (pe > 0 && pe + 24 <= file.size()) {
        Put32(file, pe, 0x00004550);
        Put16(file, pe + 4, m_format == Format::Pe32Plus ? 0x8664 : 0x014C);
        Put16(file, pe + 6, m_sectionCount);
        Put16(file, pe + 20, m_optionalHeaderSize);
        const qsizetype optional = pe + 24;
        Put16(file, optional, m_magic);
        const bool plus = m_format == Format::Pe32Plus;
        const qsizetype directories = optional + (plus ? 112 : 96);
        Put32(file, directories - 4, m_directoryCount);
        if (!m_imports.isEmpty()) {
            Put32(file, directories + 8, SectionAddress);
            Put32(file, directories + 12, quint32(importsSize));
        }
        if (!m_delayImports.isEmpty()) {
            Put32(file, directories + 13 * 8, SectionAddress + quint32(importsSize));
            Put32(file, directories + 13 * 8 + 4, quint32(delaysSize));
        }
        const qsizetype table = optional + m_optionalHeaderSize;
        Put32(file, table + 8, quint32(section.size()) + m_virtualTail);
        Put32(file, table + 12, SectionAddress);
        Put32(file, table + 16, quint32(section.size()));
        Put32(file, table + 20, HeadersSize);
    }
    return file + section + m_overlay;
}
