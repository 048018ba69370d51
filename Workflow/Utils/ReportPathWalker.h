#pragma once

#include <QDomElement>

#include <string>
#include <vector>

// Reads one value of a report's XML by a dotted path such as
// "corvane_data.disks.disk[1].serial". A step matches a child element by its tag name,
// or an "entries" or "entry" element by its name attribute; an inner step without an
// index tries every match until one holds the rest of the path.
namespace Workflows::Utils {

// Paths with more steps are refused.
inline constexpr std::size_t MaxReportPathSteps = 64;

// The text of the element the path names, or empty text: also for XML that does not
// parse and for XML with a document type declaration, whose entities are never
// expanded.
std::string EvaluateReportPath(const std::string& xml, const std::string& path);

struct ReportPathStep {
    std::string name;
    int index = 0;
    bool indexed = false;
};
ReportPathStep ParseReportPathStep(const std::string& step);
QDomElement FindReportElement(const QDomElement& element, const std::vector<std::string>& steps, std::size_t k);

} // namespace Workflows::Utils
