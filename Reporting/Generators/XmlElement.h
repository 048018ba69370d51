#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <vector>

namespace Reporting::Generators {

// One element of a report document, with its attributes in the order they were written.
// The signed text is rebuilt from the delivered file by any reader, so the document is
// always written in one fixed form: attribute order as given, one space of indentation
// per level, a text-only element on one line, an empty element as <x/>.
class XmlElement {
public:
    XmlElement() = default;
    explicit XmlElement(const QString& name)
        : name(name)
    {
    }

    // The first child of that name; null when there is none.
    XmlElement* Child(const QString& childName);
    void RemoveChildren(const QString& childName);

    // The declaration <?xml version="1.0"?> and this element as the document element.
    QByteArray ToDocument() const;
    // Parses a document written in that form (or any well-formed one); whitespace-only
    // text is dropped. Null name on a parse error.
    static XmlElement Parse(const QByteArray& document);

    QString name;
    QList<QPair<QString, QString>> attributes;
    QString text;
    std::vector<XmlElement> children;

private:
    void Write(QByteArray& out, int level) const;
};

} // namespace Reporting::Generators
