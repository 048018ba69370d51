#pragma once

#include <QString>

#include <cstdint>

// The values of the OEM activation tool's configuration file, in its two forms: server
// based (assemble a key from the key provider server) and file based (report on it).
struct Oa3Config {
    QString coaType;
    QString businessId;
    QString serverIpAddress;
    // The key provider server's port; no option changes it.
    std::uint16_t endPoint = 9011;
    // Placeholders until an attempt names its own files.
    QString assembledBinaryFile = QStringLiteral("OA3.bin");
    QString reportedXmlFile = QStringLiteral("OA3.xml");
    QString inputKeyXmlFile;

    // The licensable part number of a COA type; empty for a type that has none.
    static QString coaTypeToPartNumber(const QString& coaType);

    // Empty when the part number, the server address or the business ID is missing.
    QString toXml(bool serverBased) const;
    bool writeFile(const QString& path, bool serverBased) const;
};
