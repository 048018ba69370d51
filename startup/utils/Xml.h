#pragma once

#include <QString>

class QXmlStreamReader;

// Checks on XML from outside (the portal, the restored system, a tool's output) before a
// QDomDocument parses it: the DOM parser expands the entities a document type declaration
// defines without bound, and nests as deep as the text does.
namespace Utils::Xml {

// Deep enough for every document the start-up program reads.
inline constexpr int MaxDepth = 64;

// Why the document the reader walks must not be parsed: a document type declaration,
// elements nested deeper than maxDepth, or the reader's own error (the text is not
// well-formed XML); empty when it may be. The reader reads without namespace processing,
// as the DOM parser does. line and column give where.
QString refusal(QXmlStreamReader& reader, int maxDepth, int& line, int& column);

} // namespace Utils::Xml
