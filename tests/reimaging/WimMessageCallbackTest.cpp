/*
 * Calls wim_message_callback directly with hand-made messages and checks what it reports, returns
 * and logs. A WimProgressContext, passed along with the message, carries the stage's clock, the
 * byte count, the percent and the cancelled flag to the next call, so the order of sends in a test
 * matters. Recorder keeps the reports and supplies the answer, and moving the stage's start into
 * the past replaces waiting. The log callback outlives a single call, so the test that sets it
 * clears it again.
 */
#include "reimaging/WimApply.h"

#include "reimaging/Logging.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "winapi/wim/WimGapi.h"

using tov::imaging::ProgressInfo;
using tov::imaging::wim_message_callback;
using tov::imaging::WimProgressContext;
using namespace std::chrono_literals;

namespace {

constexpr DWORD Abort = WIM_MSG_ABORT_IMAGE;

// The callback captures this, so a Recorder must outlive the context and stay where it is. answer
// is read at each report, so a test can change it between two sends.
struct Recorder {
    std::vector<ProgressInfo> reports;
    bool answer = true;
    tov::imaging::ProgressCallback Callback()
    {
        return [this](const ProgressInfo& report) {
            reports.push_back(report);
            return answer;
        };
    }
};

// Splits the size over the two halves of a find record: 0x1'0000'0005 becomes high 1 and low 5, so
// a reader that drops the high half gets a wrong sum.
WIN32_FIND_DATAW FileOf(std::uint64_t size)
{
    WIN32_FIND_DATAW data {};
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    return data;
}

// The context travels as the untyped last argument. A result of 0 means go on, Abort means stop.
DWORD Send(WimProgressContext& context, DWORD message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return wim_message_callback(message, wParam, lParam, &context);
}

// The stage began this long ago; whole seconds decide the cadence.
void StageBegan(WimProgressContext& context, std::chrono::milliseconds ago)
{
    context.stageStart = std::chrono::steady_clock::now() - ago;
}

} // namespace

TEST(WimMessageCallback, StagesAndCadence)
{
    Recorder recorder;
    WimProgressContext context(recorder.Callback());

    // The first message of any kind opens stage 2, reported busy.
    EXPECT_EQ(Send(context, WIM_MSG_TEXT), 0u);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].stage, 2);
    EXPECT_TRUE(recorder.reports[0].busy);
    EXPECT_EQ(recorder.reports[0].percent, 0);

    const auto big = FileOf(0x1'0000'0005ull);
    struct Row {
        const char* name;
        std::chrono::milliseconds stageAge;
        DWORD message;
        WPARAM wParam;
        LPARAM lParam;
        bool reported;
    };
    // The rows share one context and run in order. 1500 ms counts as one whole second and adds no
    // report, 3200 ms as three and does. PROGRESS carries the percent in wParam and the remaining
    // milliseconds in lParam; FILEINFO carries a pointer to the file's record, and a null one is
    // passed over.
    const Row rows[] = {
        { "a second in, no change", 1500ms, WIM_MSG_TEXT, 0, 0, false },
        { "progress always", 1500ms, WIM_MSG_PROGRESS, 7, 1000, true },
        { "the copy begins", 1500ms, WIM_MSG_SETRANGE, 0, 3, true },
        { "a file, a second in", 1500ms, WIM_MSG_FILEINFO, 0, reinterpret_cast<LPARAM>(&big), false },
        { "a file in a third second", 3200ms, WIM_MSG_FILEINFO, 0, reinterpret_cast<LPARAM>(&big), true },
        { "a file without its record", 1500ms, WIM_MSG_FILEINFO, 0, 0, false },
        { "a second in, an unknown message", 1500ms, 12345, 0, 0, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t before = recorder.reports.size();
        // SETRANGE restarts the stage clock itself.
        StageBegan(context, row.stageAge);
        EXPECT_EQ(Send(context, row.message, row.wParam, row.lParam), 0u);
        EXPECT_EQ(recorder.reports.size(), before + (row.reported ? 1 : 0));
    }
    // The SETRANGE report is stage 3 with the bytes counted from zero; then two 4 GiB files.
    const ProgressInfo& setRange = recorder.reports[2];
    EXPECT_EQ(setRange.stage, 3);
    EXPECT_FALSE(setRange.busy);
    EXPECT_EQ(setRange.bytesProcessed, 0u);
    // Still the value from the PROGRESS row before it: SETRANGE resets the bytes but not the
    // percent.
    EXPECT_EQ(setRange.percent, 7);
    // Both files count, though the first made no report: 2 * 4294967301 = 8589934602. The one
    // without its record adds nothing.
    EXPECT_EQ(recorder.reports.back().bytesProcessed, 2 * 0x1'0000'0005ull);
    EXPECT_EQ(context.bytesProcessed, 2 * 0x1'0000'0005ull);
}

TEST(WimMessageCallback, Throughput)
{
    Recorder recorder;
    WimProgressContext context(recorder.Callback());
    Send(context, WIM_MSG_SETRANGE);
    const auto file = FileOf(10'000'000);
    Send(context, WIM_MSG_FILEINFO, 0, reinterpret_cast<LPARAM>(&file));

    // Has to follow SETRANGE, which restarts the clock. 10,000,000 bytes over at least two seconds
    // give at most 5,000,000 a second; the lower bound leaves room for a slow run of up to about
    // 3.3 seconds.
    StageBegan(context, 2000ms);
    Send(context, WIM_MSG_PROGRESS, 40, 3000);
    // A reference into the vector, to be read before the next Send, as push_back may move the
    // elements.
    const ProgressInfo& measured = recorder.reports.back();
    EXPECT_EQ(measured.percent, 40);
    EXPECT_EQ(measured.msRemaining, 3000);
    EXPECT_EQ(measured.bytesProcessed, 10'000'000u);
    // 10 MB in a little over two seconds.
    EXPECT_LE(measured.bytesPerSecond, 5'000'000u);
    EXPECT_GT(measured.bytesPerSecond, 3'000'000u);

    // No estimate left, no throughput.
    Send(context, WIM_MSG_PROGRESS, 100, 0);
    EXPECT_EQ(recorder.reports.back().bytesPerSecond, 0u);
    EXPECT_EQ(recorder.reports.back().percent, 100);
}

TEST(WimMessageCallback, CancelSticks)
{
    Recorder recorder;
    WimProgressContext context(recorder.Callback());
    Send(context, WIM_MSG_SETRANGE);
    recorder.answer = false;
    EXPECT_EQ(Send(context, WIM_MSG_PROGRESS, 10, 100), Abort);
    EXPECT_TRUE(context.cancelled);
    const std::size_t asked = recorder.reports.size();
    // The recorder would now say yes again, so the aborts below can come from the context alone,
    // and the count of reports shows that no one is asked.
    recorder.answer = true;
    for (const DWORD message : { WIM_MSG_PROGRESS, WIM_MSG_SETRANGE, WIM_MSG_FILEINFO, WIM_MSG_TEXT }) {
        EXPECT_EQ(Send(context, message), Abort);
    }
    EXPECT_EQ(recorder.reports.size(), asked);

    // No context, no answer but go on; no callback, nothing to cancel.
    EXPECT_EQ(wim_message_callback(WIM_MSG_PROGRESS, 1, 1, nullptr), 0u);
    WimProgressContext silent({});
    EXPECT_EQ(Send(silent, WIM_MSG_PROGRESS, 50, 10), 0u);
    EXPECT_EQ(silent.percent, 50);
}

// Each message that the log hears of becomes one line, built by the counted formatter; with
// logging off none is built, and the path is never read, so even a pointer that leads nowhere
// is safe.
TEST(WimMessageCallback, LogLines)
{
    using tov::imaging::LogLevel;
    const wchar_t* path = L"W:\\Windows\\J\u00fcrgen.txt";
    const auto wParam = reinterpret_cast<WPARAM>(path);
    const std::string file = "W:\\Windows\\J\xC3\xBCrgen.txt";
    struct Row {
        DWORD message;
        LPARAM lParam;
        LogLevel level;
        std::string line;
    };
    // The error is printed as an unsigned 32-bit value, so 0xFFFFFFFF reads 4294967295 and not -1.
    // TEXT has no error part and is logged as a warning.
    const Row rows[] = {
        { WIM_MSG_ERROR, 5, LogLevel::Error, "WIM_MSG_ERROR - File: " + file + " Error: 5" },
        { WIM_MSG_RETRY, 32, LogLevel::Warning, "WIM_MSG_RETRY - File: " + file + " Error: 32" },
        { WIM_MSG_INFO, 0, LogLevel::Info, "WIM_MSG_INFO - File: " + file + " Error: 0" },
        { WIM_MSG_WARNING, static_cast<LPARAM>(0xFFFFFFFFu), LogLevel::Warning,
          "WIM_MSG_WARNING - File: " + file + " Error: 4294967295" },
        { WIM_MSG_WARNING_OBJECTID, 1, LogLevel::Warning, "WIM_MSG_WARNING_OBJECTID - Object: " + file + " Error: 1" },
        { WIM_MSG_TEXT, 0, LogLevel::Warning, "WIM_MSG_TEXT - " + file },
    };
    WimProgressContext context({});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        tov::imaging::set_log_callback({});
        const std::uint64_t unlogged = tov::imaging::log_texts_built();
        EXPECT_EQ(Send(context, row.message, wParam, row.lParam), 0u);
        ASSERT_EQ(tov::imaging::log_texts_built(), unlogged) << "a line built with logging off";
        EXPECT_EQ(Send(context, row.message, WPARAM(8), row.lParam), 0u);

        std::vector<std::pair<LogLevel, std::string>> lines;
        tov::imaging::set_log_callback([&](LogLevel level, const std::string& text) {
            lines.emplace_back(level, text);
        });
        lines.clear();
        // Taken with the new callback in place, so the difference of 1 belongs to the single Send
        // below.
        const std::uint64_t logged = tov::imaging::log_texts_built();
        Send(context, row.message, wParam, row.lParam);
        EXPECT_EQ(tov::imaging::log_texts_built(), logged + 1) << "the line is not built by the counted formatter";
        tov::imaging::set_log_callback({});
        EXPECT_EQ(lines, (std::vector<std::pair<LogLevel, std::string>> { { row.level, row.line } }));
    }
    // Progress is no line.
    tov::imaging::set_log_callback([](LogLevel, const std::string&) {});
    // Logging is on here: with it off no line would be built for any message, and an unchanged
    // count would prove nothing about PROGRESS.
    const std::uint64_t before = tov::imaging::log_texts_built();
    Send(context, WIM_MSG_PROGRESS, 5, 5);
    tov::imaging::set_log_callback({});
    EXPECT_EQ(tov::imaging::log_texts_built(), before);
}
