#include "builder/BuildDisplay.h"
#include "builder/Console.h"

#include <QTemporaryFile>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Whatever the process writes to one of its standard streams while it lives.
class StreamCapture {
public:
    explicit StreamCapture(int descriptor = STDOUT_FILENO)
        : m_descriptor(descriptor)
    {
        FlushAll();
        EXPECT_TRUE(m_file.open());
        m_saved = ::dup(m_descriptor);
        ::dup2(m_file.handle(), m_descriptor);
    }
    ~StreamCapture() { Restore(); }

    QByteArray Take()
    {
        Restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    static void FlushAll()
    {
        standardOutput().flush();
        standardError().flush();
        std::fflush(stdout);
        std::fflush(stderr);
    }
    void Restore()
    {
        if (m_saved < 0)
            return;
        FlushAll();
        ::dup2(m_saved, m_descriptor);
        ::close(m_saved);
        m_saved = -1;
    }

    int m_descriptor;
    QTemporaryFile m_file;
    int m_saved = -1;
};
using StdoutCapture = StreamCapture;

const QByteArray Top = "\x1b[2J\x1b[1;1H";

QByteArray Gauge(int marks, const QByteArray& percent)
{
    return "[" + QByteArray(marks, '|') + QByteArray(70 - marks, ' ') + "] " + percent + "%";
}

} // namespace

TEST(BuildDisplay, GaugeAndPercentageForEachFraction)
{
    struct Case {
        float fraction;
        QByteArray line;
    };
    const Case cases[] = {
        { 0.0f, Gauge(0, "   0") },  { 0.5f, Gauge(35, "  50") }, { 1.0f / 3.0f, Gauge(23, "33.3333") },
        { 1.0f, Gauge(70, " 100") }, { -0.2f, Gauge(0, " -20") }, { std::nanf(""), Gauge(0, " nan") },
    };
    for (const Case& c : cases) {
        StdoutCapture capture;
        showBuildProgress(c.fraction, "Mounting image", QString());
        EXPECT_EQ(capture.Take(), Top + "Mounting image\n" + c.line) << c.fraction;
    }
}

TEST(BuildDisplay, StageLines)
{
    struct Case {
        qint32 stage;
        const char* name;
    };
    const Case cases[] = {
        { 2, "Mounting image" },
        { 3, "Finalizing image" },
        { 4, "Installing package" },
        { 5, "Installing driver" },
        { 6, "Saving to destination" },
        { 7, "Finished!" },
        { 8, "Stopping build process, please wait" },
        { 9, "Canceled" },
        { 0, "" },
        { 1, "" },
        { 10, "" },
    };
    for (const Case& c : cases) {
        for (const QString& description : { QString(), QStringLiteral("Microsoft-Windows-WinPE-WMI.cab") }) {
            BuildDisplayState state;
            state.progress = 0.5f;
            StdoutCapture capture;
            showBuildStage(state, BuildStage(c.stage), description);
            const QString expected = description.isEmpty() ? QString(c.name) : QString(c.name) + " - " + description;
            EXPECT_EQ(state.stageLine, expected) << c.stage;
            EXPECT_EQ(capture.Take(), Top + expected.toUtf8() + "\n" + Gauge(35, "  50")) << c.stage;
        }
    }
}

TEST(BuildDisplay, FatalErrorInBoldRedOnEveryRedraw)
{
    BuildDisplayState state;
    state.progress = 1.0f;
    state.fatal = ErrorStatus(25, "Windows ADK");
    const QByteArray error = "\n\x1b[31m\x1b[1mBuild source is not available: Windows ADK\x1b[0m";
    for (const BuildStage stage : { BuildStage::Stopping, BuildStage::Cancelled }) {
        StdoutCapture capture;
        showBuildStage(state, stage, QString());
        EXPECT_EQ(capture.Take(), Top + stageName(stage).toUtf8() + "\n" + Gauge(70, " 100") + error);
    }
}

// A product's name or a status's detail from a package cannot drive the terminal; the
// display's own sequences stay.
TEST(BuildDisplay, ControlCharactersOfTheTextsAreShownEscaped)
{
    BuildDisplayState state;
    state.fatal = ErrorStatus(14, "a\x1b]0;x\x07.wim");
    StdoutCapture capture;
    StreamCapture errors(STDERR_FILENO);
    showBuildStage(state, BuildStage::InstallingPackage, QString::fromUtf8("P\x1b[2J\u009b1m\r"));
    printBuildExceptions({ ErrorStatus(21, "d\x1b[8m.inf") });
    EXPECT_EQ(capture.Take(),
              Top + "Installing package - P\\x1B[2J\\x9B1m\\x0D\n" + Gauge(0, "   0")
                  + "\n\x1b[31m\x1b[1mFailed to read file: a\\x1B]0;x\\x07.wim\x1b[0m");
    EXPECT_EQ(errors.Take(), "BUILD EXCEPTION: Unable to embed driver: d\\x1B[8m.inf\n");
}

// Captured into a file, the output has no console to attach to: nothing is written before
// the lines (on a terminal, the program test sees the console's first line end).
TEST(BuildDisplay, BuildExceptionLinesAndNoConsoleOnAFile)
{
    StdoutCapture capture;
    StreamCapture errors(STDERR_FILENO);
    {
        // Nor is standard error a terminal, wherever the test runs.
        const int savedError = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        attachConsole();
        ::dup2(savedError, STDERR_FILENO);
        ::close(null);
        ::close(savedError);
    }
    printBuildExceptions({ ErrorStatus(21, "C:\\Drivers\\net.inf"), ErrorStatus(-1, QString()), ErrorStatus(0, "x") });
    printBuildExceptions({});
    // They are failures: standard error's.
    EXPECT_EQ(errors.Take(),
              "BUILD EXCEPTION: Unable to embed driver: C:\\Drivers\\net.inf\n"
              "BUILD EXCEPTION: Unknown error encountered\n"
              "BUILD EXCEPTION: : x\n");
    EXPECT_EQ(capture.Take(), "");
    EXPECT_FALSE(standardOutputIsConsole());
    EXPECT_FALSE(standardErrorIsConsole());
}
