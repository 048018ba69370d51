#pragma once

#include "Reporting/Generators/XmlTreeWriter.h"

#include <QLoggingCategory>
#include <QString>

#include <cstdint>
#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcXmlReport)

namespace Reporting::Generators {

// The leaves and containers every report section is made of.

// An "entries" container; the caller ends it.
void StartEntries(XmlTreeWriter& writer, const QString& name);
// A number leaf; left out, with a warning, above 2^63-1 (every negative value cast to it).
void AddEntry(XmlTreeWriter& writer, const QString& name, std::uint64_t value);
// A text leaf; left out when the text is empty.
void AddTextEntry(XmlTreeWriter& writer, const QString& name, const QString& value);
void AddTextEntry(XmlTreeWriter& writer, const QString& name, const std::string& value);
// A leaf of the given type that is always written, without text when the value is empty.
void AddTypedEntry(XmlTreeWriter& writer, const QString& name, const QString& type, const QString& value);
// "vendor_id" and "model_id" as 0x-prefixed lower-case texts from "vvvv:mmmm"; nothing
// when the text has no ":".
void AddPciIds(XmlTreeWriter& writer, const std::string& pciId);

// Numbers shared by every report of the process, under one lock: generations run on
// several threads at once.
// The next erasure or verification id, from 1.
std::uint32_t NextEntryId();
// The id of the erasure or verification with this operation uuid: the next id the first
// time, the same one every later time, so every file and every save of a report agree.
// An empty uuid names no operation and takes the next id each time.
std::uint32_t EntryIdOf(const std::string& operationUuid);
// Gives every listed device that has none the next device number, from 1.
void NumberDevices(const std::vector<std::string>& deviceUuids);
// The device's number; a device without one is entered with 0.
int DeviceNumber(const std::string& deviceUuid);

} // namespace Reporting::Generators
