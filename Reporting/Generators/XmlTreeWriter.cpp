#include "Reporting/Generators/XmlTreeWriter.h"

namespace Reporting::Generators {

void XmlTreeWriter::StartElement(const QString& name)
{
    if (open.empty()) {
        root = XmlElement(name);
        open.push_back(&root);
        return;
    }
    // Only the open path is held by pointer; a sibling added later may move closed ones.
    auto& children = open.back()->children;
    children.emplace_back(name);
    open.push_back(&children.back());
}

void XmlTreeWriter::Attribute(const QString& key, const QString& value)
{
    if (!open.empty())
        open.back()->attributes.append({ key, value });
}

void XmlTreeWriter::Text(const QString& text)
{
    if (!open.empty())
        open.back()->text += text;
}

void XmlTreeWriter::TextElement(const QString& name, const QString& text)
{
    StartElement(name);
    Text(text);
    EndElement();
}

void XmlTreeWriter::EndElement()
{
    if (!open.empty())
        open.pop_back();
}

} // namespace Reporting::Generators
