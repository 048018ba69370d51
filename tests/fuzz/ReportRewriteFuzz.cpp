// The report the start-up program downloads from the management portal, rewritten as its
// Reporting task does: parsed, its own log entry and the re-imaging facts written in, and
// signed beside the eraser's signature.
#include "startup/tasks/ReportRewriter.h"

#include <QDomDocument>
#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
        return true;
    }();
    (void)quiet;
    static const ReportRewriter rewriter = [] {
        ReimagingInfo info;
        info.digitalProductKey = QStringLiteral("ABCDE-FGHIJ-KLMNO-PQRST-UVWXY");
        info.productKeyId = QStringLiteral("3301234567890");
        info.windowsEditionCode = QStringLiteral("11P");
        info.imageName = QStringLiteral("Office <image> & \"more\"");
        info.windowsCaption = QStringLiteral("Microsoft Windows 11 Pro");
        info.windowsVersion = QStringLiteral("10.0.22631");
        return ReportRewriter(info);
    }();

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!ReportRewriter::parse(text, document, message, line, column))
        return 0;
    ReportRewriter::addLogEntry(document, QStringLiteral("2026-01-02T03:04:05+0100"));
    rewriter.addReimagingOperationElement(document);
    (void)rewriter.applyIntegrity(document.toString(1));
    return 0;
}
