#pragma once

#include "Reporting/Generators/XmlElement.h"

#include <QString>

#include <vector>

namespace Reporting::Generators {

// Writes a report document element by element into an XmlElement tree, so that
// attributes keep the order they were written in.
class XmlTreeWriter {
public:
    XmlTreeWriter() = default;
    XmlTreeWriter(const XmlTreeWriter&) = delete;
    XmlTreeWriter& operator=(const XmlTreeWriter&) = delete;

    void StartElement(const QString& name);
    void Attribute(const QString& key, const QString& value);
    void Text(const QString& text);
    // A text-only element.
    void TextElement(const QString& name, const QString& text);
    void EndElement();

    // The document element; complete once every element is ended.
    const XmlElement& Document() const { return root; }

private:
    XmlElement root;
    std::vector<XmlElement*> open;
};

} // namespace Reporting::Generators
