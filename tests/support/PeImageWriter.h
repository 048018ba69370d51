#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Small Portable Executable files byte by byte, well formed or broken on purpose: the
// headers, one section at address 0x1000 holding the import and delay-import descriptors
// and their names, and nothing else. Fields a test breaks are set before Build().
class PeImageWriter {
public:
    enum class Format { Pe32, Pe32Plus };

    explicit PeImageWriter(Format format = Format::Pe32Plus);

    // An import descriptor naming the library.
    void AddImport(const QByteArray& name);
    // An import descriptor whose name lies at an address of the caller's choosing.
    void AddImportAt(quint32 nameAddress);
    // An import descriptor whose name lies just past the section's raw data, in the part of
    // its virtual size that the loader fills with zeros (see SetVirtualTail).
    void AddImportPastRawData();
    // A delay-load descriptor; with rvaBased false its attributes mark the old format.
    void AddDelayImport(const QByteArray& name, bool rvaBased = true);
    // The last import's name ends the file, without a terminating zero.
    void SetLastNameUnterminated() { m_lastNameUnterminated = true; }

    void SetOptionalHeaderSize(quint16 size) { m_optionalHeaderSize = size; }
    void SetDirectoryCount(quint32 count) { m_directoryCount = count; }
    void SetMagic(quint16 magic) { m_magic = magic; }
    void SetPeOffset(qint32 offset) { m_peOffset = offset; }
    void SetSectionCount(quint16 count) { m_sectionCount = count; }
    // The section's virtual size exceeds its raw size by bytes.
    void SetVirtualTail(quint32 bytes) { m_virtualTail = bytes; }
    // Bytes after the section's raw data that belong to no section, as a signature's.
    void SetOverlay(const QByteArray& bytes) { m_overlay = bytes; }

    QByteArray Build() const;

    static constexpr quint32 SectionAddress = 0x1000;

private:
    struct Entry {
        QByteArray name;
        quint32 nameAddress = 0; // used when name is empty
        bool rvaBased = true;
        bool pastRawData = false;
    };

    Format m_format;
    QList<Entry> m_imports;
    QList<Entry> m_delayImports;
    bool m_lastNameUnterminated = false;
    quint16 m_optionalHeaderSize;
    quint32 m_directoryCount = 16;
    quint16 m_magic;
    qint32 m_peOffset = 0x40;
    quint16 m_sectionCount = 1;
    quint32 m_virtualTail = 0;
    QByteArray m_overlay;
};
