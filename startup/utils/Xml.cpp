#include "startup/utils/Xml.h"

#include <QXmlStreamReader>

namespace Utils::Xml {

QString refusal(QXmlStreamReader& reader, int maxDepth, int& line, int& column)
{
    // Read as QDomDocument::setContent reads (no namespace processing): a reader that
    // stopped early, at an undeclared prefix say, would let through what follows.
    reader.setNamespaceProcessing(false);
    int depth = 0;
    QString reason;
    while (!reader.atEnd() && reason.isEmpty()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Entities are declared only in a document type declaration; none is ever read.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            reason = QStringLiteral("a document type declaration");
        else if (token == QXmlStreamReader::StartElement && ++depth > maxDepth)
            reason = QStringLiteral("elements nested deeper than %1").arg(maxDepth);
        else if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    // What this reader cannot read whole is not handed on either.
    if (reason.isEmpty() && reader.hasError())
        reason = reader.errorString();
    if (!reason.isEmpty()) {
        line = static_cast<int>(reader.lineNumber());
        column = static_cast<int>(reader.columnNumber());
    }
    return reason;
}

} // namespace Utils::Xml
