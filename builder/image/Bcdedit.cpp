#include "builder/image/Bcdedit.h"

#include "builder/image/ToolProcess.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcBuilderBcdedit, "builder.bcdedit")

} // namespace

bool runBcdedit(const QStringList& arguments, QString& output, int timeoutMs)
{
    const ToolOutcome run = runTool(QStringLiteral("bcdedit"), arguments, timeoutMs);
    if (!run.finished || run.exitCode != 0) {
        qCDebug(lcBuilderBcdedit).noquote() << "Command failed: bcdedit" << arguments.join(QLatin1Char(' '));
        const QString error = run.timedOut ? QStringLiteral("timed out after %1 ms").arg(timeoutMs)
            : run.finished                 ? QString::fromUtf8(run.errorOutput)
                                           : run.failure;
        qCDebug(lcBuilderBcdedit).noquote() << "Error:" << error;
        return false;
    }
    output = QString::fromUtf8(run.output);
    return true;
}
