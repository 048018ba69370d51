// The stubs' C sources built for this computer, with the two kernel calls supplied here:
// the service-host check behind the policy exports, and every other body's result.
#include "stubs/common/Kernel32.h"
#include "stubs/dravikul/dravikul.h"
#include "stubs/ostrelvane/ostrelvane.h"
#include "stubs/quenbyra/quenbyra.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <ostream>
#include <string>

extern "C" int ostrelvaneDllMain(void*, unsigned int, void*);
extern "C" int quenbyraDllMain(void*, unsigned int, void*);
extern "C" int dravikulDllMain(void*, unsigned int, void*);

namespace {

std::u16string modulePath;
std::u16string commandLine;

} // namespace

extern "C" unsigned int GetModuleFileNameW(void* module, StubChar* fileName, unsigned int size)
{
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(size, 260u);
    // Only the characters of the path and its terminator: the caller zeroes the rest.
    const std::size_t copied = std::min<std::size_t>(modulePath.size(), size - 1);
    std::copy_n(modulePath.begin(), copied, fileName);
    fileName[copied] = 0;
    return static_cast<unsigned int>(copied);
}

extern "C" StubChar* GetCommandLineW(void)
{
    return reinterpret_cast<StubChar*>(commandLine.data());
}

namespace {

struct HostCase {
    const char16_t* path;
    const char16_t* line;
    bool localService;
};

void PrintTo(const HostCase& host, std::ostream* out)
{
    *out << QString::fromUtf16(host.path).toStdString() << " | " << QString::fromUtf16(host.line).toStdString();
}

class ServiceHostPolicy : public testing::TestWithParam<HostCase> {};

constexpr const char16_t* Host = u"C:\\Windows\\System32\\svchost.exe";

} // namespace

TEST_P(ServiceHostPolicy, BothPolicyExportsAnswerByTheFirstGroupSwitch)
{
    modulePath = GetParam().path;
    commandLine = GetParam().line;
    EXPECT_EQ(OstrelvanePolicyAnswer(),
              GetParam().localService ? static_cast<int>(0x80070490u) : OSTRELVANE_POLICY_DEFAULT);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ServiceHostPolicy,
    testing::Values(HostCase { Host, u"C:\\Windows\\system32\\svchost.exe -k LocalService -p", true },
                    HostCase { Host, u"svchost.exe -K LocalService", true },
                    HostCase { Host, u"svchost.exe /K LocalService", true },
                    HostCase { Host, u"svchost.exe /k LocalService", true },
                    HostCase { Host, u"svchost.exe\t-k \t LocalService", true },
                    HostCase { Host, u"svchost.exe -k localservice -p", false },
                    HostCase { Host, u"svchost.exe -k LocalServiceNetworkRestricted -p", false },
                    HostCase { Host, u"svchost.exe -k netsvcs -k LocalService", false },
                    HostCase { Host, u"svchost.exe -kLocalService", false },
                    HostCase { Host, u"svchost.exe \"-k\" LocalService", false },
                    HostCase { Host, u"svchost.exe -k", false }, HostCase { Host, u"svchost.exe -p", false },
                    HostCase { Host, u"", false },
                    HostCase { u"C:\\WINDOWS\\SYSTEM32\\SVCHOST.EXE", u"svchost.exe -k LocalService", false },
                    HostCase { u"C:\\Tools\\oldsvchost.exe.bak", u"x -k LocalService", true },
                    HostCase { u"C:\\Program Files\\Tool\\tool.exe", u"tool.exe -k LocalService", false }));

TEST(StubBodies, EntriesAndFixedAnswers)
{
    for (unsigned int reason : { 0u, 1u, 2u, 3u }) {
        EXPECT_EQ(ostrelvaneDllMain(nullptr, reason, nullptr), 1);
        EXPECT_EQ(quenbyraDllMain(nullptr, reason, nullptr), 1);
        EXPECT_EQ(dravikulDllMain(nullptr, reason, nullptr), 1);
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(QuenbyraNullHandle()), std::uintptr_t { 0 });
    QuenbyraNothing();
    DravikulNothing();
    OstrelvaneFreeStringValue();
}
