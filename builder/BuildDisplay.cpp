/*
 * Shows a running build either as a screen redrawn in place or as plain lines for a file or pipe.
 * A change of stage or progress ends in showBuildState, which picks the form from the caller's
 * BuildDisplayState. The plain form compares that state with what it wrote last and then updates
 * it, so the same object has to be passed for the whole build.
 */
#include "builder/BuildDisplay.h"

#include "builder/Console.h"

#include <QCoreApplication>
#include <QTextStream>

#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr int GaugeWidth = 70;
constexpr const char* ClearScreen = "\x1b[2J";
constexpr const char* CursorHome = "\x1b[1;1H";
constexpr const char* Red = "\x1b[31m";
constexpr const char* Bold = "\x1b[1m";
constexpr const char* Reset = "\x1b[0m";

// The macro just marks the texts for translation; stageName translates them at each call, with the
// same "QObject" context.
constexpr std::array<std::pair<BuildStage, const char*>, 8> StageNames { {
    { BuildStage::MountingImage, QT_TRANSLATE_NOOP("QObject", "Mounting image") },
    { BuildStage::FinalizingImage, QT_TRANSLATE_NOOP("QObject", "Finalizing image") },
    { BuildStage::InstallingPackage, QT_TRANSLATE_NOOP("QObject", "Installing package") },
    { BuildStage::InstallingDriver, QT_TRANSLATE_NOOP("QObject", "Installing driver") },
    { BuildStage::SavingToDestination, QT_TRANSLATE_NOOP("QObject", "Saving to destination") },
    { BuildStage::Finished, QT_TRANSLATE_NOOP("QObject", "Finished!") },
    { BuildStage::Stopping, QT_TRANSLATE_NOOP("QObject", "Stopping build process, please wait") },
    { BuildStage::Cancelled, QT_TRANSLATE_NOOP("QObject", "Canceled") },
} };

// Half done gives 35 marks, and 0.999 gives 69, since the fraction of a mark is cut off. NaN and
// infinity give 0 and are caught before the conversion to int, which is undefined for them.
int GaugeMarks(float fraction)
{
    const float marks = fraction * float(GaugeWidth);
    if (!std::isfinite(marks) || marks < 0.0f)
        return 0;
    // Beyond a whole gauge the field would only overflow.
    return marks >= float(GaugeWidth) ? GaugeWidth : int(marks);
}

} // namespace

QString stageName(BuildStage stage)
{
    for (const auto& [value, name] : StageNames) {
        if (value == stage)
            return QCoreApplication::translate("QObject", name);
    }
    return QString();
}

namespace {

QString GaugeLine(float fraction)
{
    const QString gauge(GaugeMarks(fraction), QLatin1Char('|'));
    const float percent = fraction * 100.0f;
    // The negative width pads the gauge with blanks on the right, so the closing bracket stays in
    // place: 0.5 gives 35 marks, 35 blanks and "  50%".
    return QStringLiteral("[%1] %2%").arg(gauge, -GaugeWidth).arg(double(percent), 4, 'g', 6);
}

// The tenth of the whole that the fraction has reached, 0 to 10; -1 for no number.
int ReachedTenths(float fraction)
{
    const float tenths = fraction * 10.0f;
    if (!std::isfinite(tenths))
        return -1;
    return tenths <= 0.0f ? 0 : tenths >= 10.0f ? 10 : int(tenths);
}

} // namespace

void showBuildProgress(float fraction, const QString& stageLine, const QString& errorText)
{
    QTextStream& out = standardOutput();
    out << ClearScreen << CursorHome << consoleText(stageLine) << '\n';
    out << GaugeLine(fraction);
    if (!errorText.isEmpty())
        out << '\n' << Red << Bold << consoleText(errorText) << Reset;
    out.flush();
}

void showBuildState(BuildDisplayState& state)
{
    if (state.console) {
        showBuildProgress(state.progress, state.stageLine, state.fatal.message(true));
        return;
    }
    // A file or a pipe keeps every line it is given: each is written once, without the
    // console's sequences.
    QTextStream& out = standardOutput();
    if (!state.stageLine.isEmpty() && state.stageLine != state.writtenStage) {
        out << consoleText(state.stageLine) << '\n';
        state.writtenStage = state.stageLine;
    }
    const int tenths = ReachedTenths(state.progress);
    // Any difference counts, a step back too. The initial -1 makes the first finite progress, even
    // 0, write a line.
    if (tenths != state.writtenTenths) {
        out << GaugeLine(state.progress) << '\n';
        state.writtenTenths = tenths;
    }
    out.flush();
    if (state.fatal.code != ErrorStatus::Success && !state.fatalWritten) {
        standardError() << consoleText(state.fatal.message(true)) << '\n';
        standardError().flush();
        state.fatalWritten = true;
    }
}

void showBuildStage(BuildDisplayState& state, BuildStage stage, const QString& description)
{
    // The three parts are filled in by one call, so a "%1" inside the description stays as it is.
    state.stageLine = QStringLiteral("%1%2%3").arg(
        stageName(stage), description.isEmpty() ? QString() : QStringLiteral(" - "), description);
    showBuildState(state);
}

void printBuildExceptions(const QList<ErrorStatus>& exceptions)
{
    // After what the display wrote, where its cursor stands.
    standardOutput().flush();
    QTextStream& out = standardError();
    for (const ErrorStatus& status : exceptions)
        out << QCoreApplication::translate("QObject", "BUILD EXCEPTION: %1").arg(consoleText(status.message(true)))
            << '\n';
    out.flush();
}
