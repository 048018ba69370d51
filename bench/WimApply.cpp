// Applies image 1 of a WIM file to W:\ of the machine WINAPI_MACHINE names, as a restore
// does (apply_wim_image with its progress and log callbacks installed), and says how long
// it took. bench/wim_apply.sh runs it beside wimlib-imagex apply.
//
//   bench_WimApply <image.wim>
#include "reimaging/Logging.h"
#include "reimaging/WimApply.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <image.wim>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path image = std::filesystem::absolute(argv[1]);
    tov::imaging::RestoreOptions options;
    options.imagesPath = image.parent_path().string();
    options.imageName = image.filename().string();

    std::uint64_t logLines = 0;
    tov::imaging::set_log_callback([&](tov::imaging::LogLevel, const std::string&) {
        ++logLines;
    });
    std::uint64_t reports = 0;
    std::uint64_t bytes = 0;
    const auto started = std::chrono::steady_clock::now();
    const tov::imaging::Result result
        = tov::imaging::apply_wim_image(L"W:\\", options, [&](const tov::imaging::ProgressInfo& report) {
              ++reports;
              bytes = report.bytesProcessed;
              return true;
          });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    tov::imaging::set_log_callback({});
    if (!result.ok()) {
        std::fprintf(stderr, "apply failed: %d %s (%s)\n", result.code, result.message.c_str(), result.detail.c_str());
        return 1;
    }
    std::printf("%.3f s, %llu bytes, %llu progress reports, %llu log lines\n", seconds,
                static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(reports),
                static_cast<unsigned long long>(logLines));
    return 0;
}
