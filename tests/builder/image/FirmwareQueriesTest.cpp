/*
 * Checks isUefiFirmware and isSecuredCorePc against simulated machines that differ in firmware
 * type, in the secured-core variable and in the privilege to read it. Each case builds its own
 * TestMachine, so no variable carries over to the next.
 */
#include "builder/image/FirmwareQueries.h"

#include "support/TestMachine.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

const char* const SecuredCoreGuid = "77fa9abd-0359-4d32-bd60-28f4e78f784b";

} // namespace

TEST(FirmwareQueries, FirmwareTypeAndSecuredCore)
{
    struct Case {
        const char* name;
        QJsonObject description;
        QByteArray securedCore; // empty: no variable
        bool uefi;
        bool secured;
    };
    // The explicit lengths matter: without one, the text \x00 would give an empty array, which
    // here means no variable. Only a single byte 01 counts as secured, so 01 01 doesn't. With the
    // privilege withheld, both answers are false although the variable holds 01.
    const Case cases[] = {
        { "bios", { { "firmware", "bios" } }, {}, false, false },
        { "uefi without the variable", {}, {}, true, false },
        { "secured core 01", {}, QByteArray("\x01", 1), true, true },
        { "secured core 00", {}, QByteArray("\x00", 1), true, false },
        { "two bytes", {}, QByteArray("\x01\x01", 2), true, false },
        { "privilege refused", { { "withheldPrivileges", QJsonArray { "SeSystemEnvironmentPrivilege" } } },
          QByteArray("\x01", 1), false, false },
    };
    for (const Case& c : cases) {
        TestMachine machine(c.description);
        if (!c.securedCore.isEmpty()) {
            ASSERT_TRUE(machine.AddFirmwareVariable("BuiltAsSecuredCorePC", SecuredCoreGuid, c.securedCore));
        }
        EXPECT_EQ(isUefiFirmware(), c.uefi) << c.name;
        EXPECT_EQ(isSecuredCorePc(), c.secured) << c.name;
    }
}
