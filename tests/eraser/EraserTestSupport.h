#pragma once

// Small helpers the Controller's tests share: sizes, the drive they erase, finding a drive's
// record, and calls that must not run on the main thread.

#include "eraser/Controller.h"

#include "datastructs/StorageDevice.h"
#include "support/WaitUntil.h"

#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>

namespace EraserTestSupport {

inline constexpr qint64 kMiB = 1024 * 1024;

// The number of the one emulated drive an erasure test works on.
inline constexpr int kNumber = 0;

// The uuid the Controller gave the drive at that path; empty when it has none there.
inline std::string UuidOfPath(Controller& controller, const QString& path)
{
    for (const auto& [uuid, device] : controller.GetDevices())
        if (QString::fromStdString(device->GetPath()) == path)
            return uuid;
    return {};
}

// A drive record that names the drive by its uuid alone, as a start request does.
inline Common::DataStructs::StorageDevice Named(const std::string& uuid)
{
    Common::DataStructs::StorageDevice record;
    record.UUID = uuid;
    return record;
}

// Runs the call on a thread of its own (the starts wait on prompts, so never on the main
// thread) while serving the main thread's events.
template <class F>
auto OffMainThread(F&& call, std::chrono::seconds deadline = std::chrono::seconds(20))
{
    auto future = std::async(std::launch::async, std::forward<F>(call));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        },
        deadline));
    return future.get();
}

} // namespace EraserTestSupport
