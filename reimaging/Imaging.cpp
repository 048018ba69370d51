#include "reimaging/Imaging.h"

#include <mutex>
#include <utility>

namespace tov::imaging {

namespace {

// Guards sink.
std::mutex sinkLock;
log_callback sink;

} // namespace

void set_log_callback(log_callback callback)
{
    log_callback greeted;
    {
        std::lock_guard<std::mutex> guard(sinkLock);
        sink = std::move(callback);
        greeted = sink;
    }
    if (greeted) {
        greeted(1, "Logging enabled for imaging library");
    }
}

int get_available_images(const std::string&, const std::string&, const std::string&, std::list<ImageInfo>&)
{
    return 0;
}

void unmount_shares() {}

} // namespace tov::imaging
