#include "builder/services/ComScope.h"

#include "winapi/com/Com.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Whether COM counts the thread as initialised: a further join reports S_FALSE then.
bool Joined()
{
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(hr))
        CoUninitialize();
    return hr == S_FALSE || hr == RPC_E_CHANGED_MODE;
}

} // namespace

TEST(ComScope, AFreshThreadJoinsTheMultithreadedApartmentAndLeavesIt)
{
    std::thread([] {
        {
            const ComScope scope = initializeCom();
            EXPECT_TRUE(scope.initialized);
            EXPECT_TRUE(scope.available);
            // Set once for the process; a second set-up is too late and counts as done.
            EXPECT_TRUE(scope.securityInitialized);
            const ComScope again = initializeCom();
            EXPECT_TRUE(again.initialized);
            EXPECT_TRUE(again.securityInitialized);
        }
        EXPECT_FALSE(Joined());
    }).join();
}

TEST(ComScope, AThreadInTheSingleThreadedApartmentKeepsIt)
{
    std::thread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        {
            const ComScope scope = initializeCom();
            EXPECT_TRUE(scope.available);
            EXPECT_FALSE(scope.initialized);
            EXPECT_TRUE(scope.securityInitialized);
        }
        // No CoUninitialize at the scope's end: the thread's own initialisation stands.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
        CoUninitialize();
        CoUninitialize();
        EXPECT_FALSE(Joined());
    }).join();
}
