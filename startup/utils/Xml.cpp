#include "startup/utils/Xml.h"

#include <QXmlStreamReader>

namespace Utils::Xml {

QString refusal(QXmlStreamReader& reader, int maxDepth, int& line, int& column)
{
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        QString reason;
        // Entities are declared only in a document type declaration; none is ever read.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            reason = QStringLiteral("a document type declaration");
        else if (token == QXmlStreamReader::StartElement && ++depth > maxDepth)
            reason = QStringLiteral("elements nested deeper than %1").arg(maxDepth);
        else if (token == QXmlStreamReader::EndElement)
            --depth;
        if (!reason.isEmpty()) {
            line = static_cast<int>(reader.lineNumber());
            column = static_cast<int>(reader.columnNumber());
            return reason;
        }
    }
    return {};
}

} // namespace Utils::Xml
