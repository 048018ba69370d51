#include "reimaging/DllLoader.h"

#include "support/TestMachine.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "winapi/base/LastError.h"
#include "winapi/wim/WimGapi.h"

using tov::imaging::DllLoader;

namespace {

std::string LoadError(const std::string& name)
{
    try {
        DllLoader loader(name);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

} // namespace

TEST(ImagingDllLoader, FunctionsKeepTheLibraryLoaded)
{
    TestMachine machine;
    std::function<BOOL(HANDLE)> close;
    {
        auto loader = std::make_shared<DllLoader>("wimgapi.dll");
        close = loader->get<BOOL(HANDLE)>("WIMCloseHandle");
    }
    // The loader is gone, the function still reaches the library.
    SetLastError(0);
    EXPECT_FALSE(close(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ImagingDllLoader, Failures)
{
    TestMachine machine;
    EXPECT_EQ(LoadError("nosuchapi.dll"), "Failed to load DLL: nosuchapi.dll");
    EXPECT_EQ(LoadError("WIMGAPI"), "");

    auto loader = std::make_shared<DllLoader>("wimgapi.dll");
    try {
        loader->get<void()>("WIMNoSuchFunction");
        ADD_FAILURE() << "an unknown entry point was found";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed to get function: WIMNoSuchFunction");
    }

    DllLoader unowned("wimgapi.dll");
    EXPECT_THROW(unowned.get<BOOL(HANDLE)>("WIMCloseHandle"), std::bad_weak_ptr);

    machine.SetDescription(QJsonObject { { "libraries", QJsonObject { { "wimgapi", false } } } });
    EXPECT_EQ(LoadError("wimgapi.dll"), "Failed to load DLL: wimgapi.dll");
}
