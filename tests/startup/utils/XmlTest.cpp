#include "startup/utils/Xml.h"

#include <QDomDocument>
#include <QString>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

QString Nested(const QString& name, int depth)
{
    return QStringLiteral("<%1>").arg(name).repeated(depth) + QStringLiteral("</%1>").arg(name).repeated(depth);
}

} // namespace

// The refusal reads the text as the DOM parser after it does, without namespace processing:
// an undeclared prefix neither stops it early nor hides what lies behind it, and what it
// cannot read whole is refused, not handed on.
TEST(XmlTest, RefusalReadsAsTheDomParserDoes)
{
    const struct {
        const char* name;
        QString text;
        QString refusal; // empty when the DOM parser may read it
        int line;
    } cases[] = {
        { "100,000 levels behind an undeclared prefix", Nested(QStringLiteral("x:report"), 100000),
          QStringLiteral("elements nested deeper than 64"), 1 },
        { "an undeclared prefix, shallow", QStringLiteral("<x:report><x:entry a:b=\"1\"/></x:report>"), QString(), 0 },
        { "as deep as allowed behind a prefix", Nested(QStringLiteral("x:a"), 64), QString(), 0 },
        { "a document type behind a prefix", QStringLiteral("<!DOCTYPE x:r [<!ENTITY e \"lol\">]>\n<x:r>&e;</x:r>"),
          QStringLiteral("a document type declaration"), 1 },
        { "not well-formed", QStringLiteral("<report>\n<open></report>"), QStringLiteral("mismatch"), 2 },
        { "empty", QString(), QStringLiteral("premature"), 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QXmlStreamReader reader(c.text);
        int line = 0;
        int column = 0;
        const QString refusal = Utils::Xml::refusal(reader, Utils::Xml::MaxDepth, line, column);
        EXPECT_TRUE(refusal.contains(c.refusal, Qt::CaseInsensitive)) << refusal.toStdString();
        EXPECT_EQ(refusal.isEmpty(), c.refusal.isEmpty()) << refusal.toStdString();
        EXPECT_EQ(line, c.line);
        if (c.refusal.isEmpty()) {
            QDomDocument document;
            EXPECT_TRUE(document.setContent(c.text)) << "what passes, the DOM parser reads";
        }
    }
}
