#include "reimaging/Logging.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

using tov::imaging::LogLevel;

namespace {

struct CollectedLines {
    std::vector<std::pair<LogLevel, std::string>> seen;
    tov::imaging::LogCallback Sink()
    {
        return [this](LogLevel level, const std::string& text) {
            seen.emplace_back(level, text);
        };
    }
};

} // namespace

TEST(ImagingLogging, InstallingGreetsOnceAndEmptyIsSilent)
{
    CollectedLines first;
    tov::imaging::set_log_callback(first.Sink());
    EXPECT_TRUE(tov::imaging::is_logging_enabled());
    tov::imaging::log_debug("d");
    tov::imaging::log_info("i");
    tov::imaging::log_warning("w");
    tov::imaging::log_error("e");
    const std::vector<std::pair<LogLevel, std::string>> expected {
        { LogLevel::Info, "Logging enabled for imaging library" },
        { LogLevel::Debug, "d" },
        { LogLevel::Info, "i" },
        { LogLevel::Warning, "w" },
        { LogLevel::Error, "e" },
    };
    EXPECT_EQ(first.seen, expected);

    // A replacement gets its own greeting; the old callback hears nothing more.
    CollectedLines second;
    tov::imaging::set_log_callback(second.Sink());
    tov::imaging::log_info("later");
    EXPECT_EQ(first.seen.size(), expected.size());
    ASSERT_EQ(second.seen.size(), 2u);
    EXPECT_EQ(second.seen.back().second, "later");

    tov::imaging::set_log_callback({});
    EXPECT_FALSE(tov::imaging::is_logging_enabled());
    tov::imaging::log_error("nobody");
    EXPECT_EQ(second.seen.size(), 2u);
}

TEST(ImagingLogging, LinesFromSeveralThreadsComeOneByOne)
{
    // The callback is not thread-safe itself: the library's lock serialises it.
    CollectedLines lines;
    tov::imaging::set_log_callback(lines.Sink());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                tov::imaging::log_debug("line");
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    tov::imaging::set_log_callback({});
    EXPECT_EQ(lines.seen.size(), 1u + 4 * 500);
}
