/*
 * Looks up one value in an XML text by walking a dotted path down the element tree.
 * EvaluateReportPath first rejects unsuitable input, then splits the path and hands the steps to
 * FindReportElement, which calls itself once per level and parses each step as it reaches it.
 * Refusals, parse errors and paths without a match end alike in empty text, so a caller can't tell
 * them from an empty element; only the first two leave a warning in the log.
 */
#include "Workflow/Utils/ReportPathWalker.h"

#include "common/Utils/String.h"

#include <QDomDocument>
#include <QLoggingCategory>
#include <QXmlStreamReader>

Q_LOGGING_CATEGORY(lcWorkflowReportPath, "workflow.reportpath")

namespace Workflows::Utils {

namespace {

// A document type declaration is where entities are defined; a report never has one.
bool HasDocumentType(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::DTD)
            return true;
        // A DTD can stand only before the root element, so the first start tag settles the answer
        // without reading the rest. A read error also ends the loop with false.
        if (reader.tokenType() == QXmlStreamReader::StartElement)
            return false;
    }
    return false;
}

} // namespace

ReportPathStep ParseReportPathStep(const std::string& step)
{
    ReportPathStep parsed;
    const std::size_t open = step.find('[');
    if (open != std::string::npos && !step.empty() && step.back() == ']') {
        parsed.name = step.substr(0, open);
        // For "disk[1]" open is 4 and the size 7, so one character, "1", is read. The closing
        // bracket lies after open, so the length can't go below zero.
        parsed.index = Common::Utils::String::ToInt(step.substr(open + 1, step.size() - open - 2), 0);
        parsed.indexed = true;
    } else {
        parsed.name = step;
    }
    return parsed;
}

QDomElement FindReportElement(const QDomElement& element, const std::vector<std::string>& steps, std::size_t k)
{
    if (k >= steps.size())
        return element;
    const ReportPathStep step = ParseReportPathStep(steps[k]);
    const QString name = QString::fromStdString(step.name);
    const bool last = k + 1 == steps.size();
    int matches = 0;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        // Tag matches and name-attribute matches share one count, so an index runs over both kinds
        // in document order, starting at 0.
        const bool match = tag == name
            || ((tag == QLatin1String("entries") || tag == QLatin1String("entry"))
                && child.attribute(QStringLiteral("name")) == name);
        if (!match)
            continue;
        // Without an index the last step has index 0 and takes the first match.
        if (last) {
            if (step.index == matches)
                return child;
        } else if (!step.indexed || step.index == matches) {
            // A null result is no failure yet: an inner step without an index goes on to the next
            // match, while an indexed one has no second candidate.
            const QDomElement found = FindReportElement(child, steps, k + 1);
            if (!found.isNull())
                return found;
        }
        ++matches;
    }
    return QDomElement();
}

std::string EvaluateReportPath(const std::string& xml, const std::string& path)
{
    const QByteArray bytes = QByteArray::fromStdString(xml);
    if (HasDocumentType(bytes)) {
        qCWarning(lcWorkflowReportPath) << "EvaluateReportPath: refused XML with a document type declaration for path:"
                                        << QString::fromStdString(path);
        return std::string();
    }
    QDomDocument document;
    if (!document.setContent(bytes, false)) {
        qCWarning(lcWorkflowReportPath) << "EvaluateReportPath: failed to parse XML for path:"
                                        << QString::fromStdString(path);
        return std::string();
    }
    const std::vector<std::string> steps = Common::Utils::String::SplitOnChar(path, '.');
    // The limit keeps the recursion of FindReportElement to at most 64 calls deep.
    if (steps.size() > MaxReportPathSteps) {
        qCWarning(lcWorkflowReportPath) << "EvaluateReportPath: path of" << steps.size() << "steps, more than"
                                        << MaxReportPathSteps << ":" << QString::fromStdString(path).left(256);
        return std::string();
    }
    // The first step is matched against the children of the root's first child element, so neither
    // of those two levels appears in the path. If there is no such child, the search finds
    // nothing.
    const QDomElement start = document.documentElement().firstChildElement();
    const QDomElement found = FindReportElement(start, steps, 0);
    return found.isNull() ? std::string() : found.text().toStdString();
}

} // namespace Workflows::Utils
