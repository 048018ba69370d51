#include "Reporting/Generators/XmlElement.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace Reporting::Generators {

namespace {

QByteArray Escaped(const QString& text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            // Text is not delimited by quotes, so the quote is replaced just in attribute values;
            // changing that would alter the bytes of the fixed form.
            out += attribute ? QStringLiteral("&quot;") : QStringLiteral("\"");
            break;
        case '\r':
            // A reader folds a raw carriage return into a line feed.
            out += QStringLiteral("&#13;");
            break;
        default:
            out += c;
        }
    }
    return out.toUtf8();
}

} // namespace

// The pointer points into the children vector, so adding or removing children can leave it
// dangling.
XmlElement* XmlElement::Child(const QString& childName)
{
    const auto it = std::find_if(children.begin(), children.end(), [&](const XmlElement& e) {
        return e.name == childName;
    });
    return it == children.end() ? nullptr : &*it;
}

void XmlElement::RemoveChildren(const QString& childName)
{
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [&](const XmlElement& e) {
                                      return e.name == childName;
                                  }),
                   children.end());
}

void XmlElement::Write(QByteArray& out, int level) const
{
    out += QByteArray(level, ' ');
    out += '<';
    out += name.toUtf8();
    for (const auto& [key, value] : attributes) {
        out += ' ';
        out += key.toUtf8();
        out += "=\"";
        out += Escaped(value, true);
        out += '"';
    }
    if (children.empty() && text.isEmpty()) {
        out += "/>\n";
        return;
    }
    out += '>';
    // An element with children writes them and not its own text, so a node should carry one or the
    // other.
    if (children.empty()) {
        out += Escaped(text, false);
    } else {
        out += '\n';
        for (const XmlElement& child : children)
            child.Write(out, level + 1);
        out += QByteArray(level, ' ');
    }
    out += "</";
    out += name.toUtf8();
    out += ">\n";
}

QByteArray XmlElement::ToDocument() const
{
    QByteArray out("<?xml version=\"1.0\"?>\n");
    Write(out, 0);
    return out;
}

XmlElement XmlElement::Parse(const QByteArray& document)
{
    QXmlStreamReader reader(document);
    XmlElement root;
    std::vector<XmlElement*> open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            XmlElement element(reader.name().toString());
            for (const auto& attribute : reader.attributes())
                element.attributes.append({ attribute.qualifiedName().toString(), attribute.value().toString() });
            if (open.empty()) {
                root = std::move(element);
                open.push_back(&root);
            } else {
                // Growing this vector may move earlier siblings, but their end tags have already
                // popped them from the stack, so the pointers still held there, all to ancestors,
                // stay valid.
                open.back()->children.push_back(std::move(element));
                open.push_back(&open.back()->children.back());
            }
        } else if (reader.isEndElement()) {
            open.pop_back();
        } else if (reader.isCharacters() && !reader.isWhitespace() && !open.empty()) {
            // The reader may deliver one text in several pieces, so they are appended.
            open.back()->text += reader.text();
        }
    }
    return reader.hasError() ? XmlElement() : root;
}

} // namespace Reporting::Generators
