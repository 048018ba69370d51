/*
 * Runs the renderer over a report and wraps the outcome in a FileInfo. Path and extension come
 * from the same renderer, which lives only inside the Pdf branch. With another format an error is
 * logged and both texts stay empty.
 */
#include "Reporting/Generators/Visual/VisualGenerator.h"

#include "Reporting/Generators/Visual/PdfReport.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcVisualReport)

namespace Reporting::Generators {

VisualGenerator::VisualGenerator(const Visual::VisualReportOptions& options)
    : options(options)
{
}

FileInfo VisualGenerator::Create(const Common::DataStructs::Report& report)
{
    QString path;
    QString extension;
    if (options.format == Visual::Pdf) {
        Visual::PdfReport renderer;
        path = QString::fromStdString(renderer.Create(report, options));
        extension = QString::fromStdString(renderer.Extension());
    } else {
        qCCritical(lcVisualReport) << "Unhandled VisualLoggingFormat! No log will be created.";
    }
    return FileInfo(GetTarget(report), {}, GetFileName(report), extension, path);
}

} // namespace Reporting::Generators
