#!/usr/bin/env bash
# The layer check passes on this tree and fails, naming the include, on planted bad ones.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
check="$here/../../scripts/check_layers.sh"
bash "$check" "$here/../.." >/dev/null

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
plant() { mkdir -p "$tree/$(dirname "$1")" && printf '%s\n' "$2" >"$tree/$1"; }
# A tree that keeps to its layers: lower includes, the standards beside common/, the
# emulator used by winapi/ and by tests.
plant winapi/A.cpp '#include "emulator/Drive.h"'
plant common/B.cpp '#include "Device/Standards/ErasureStandard.h"'
plant Device/Standards/C.cpp '#include "datastructs/Record.h"'
plant Operations/D.cpp '#include "Device/IDevice.h"'
plant tests/Device/E.cpp '#include "emulator/Drive.h"'
plant eraser/Program/F.cpp '#include "Gui/Main.h"'
plant eraser/Controller/G.cpp '#include "eraser/Controller.h"'
# The crypto library includes only itself, and common/ and the imaging library may use it.
plant reimaging/Crypto/lib/H.cpp '#include "reimaging/Crypto/lib/Data.h"'
plant common/Crypto/I.cpp '#include "reimaging/Crypto/lib/Sign.h"'
plant reimaging/J.cpp '#include "reimaging/Crypto/lib/EncryptedValue.h"'
# The builder sits on the stand-in layer and the crypto library, the stubs on the stand-in.
plant builder/K.cpp '#include "reimaging/Crypto/lib/EncryptedValue.h"'
plant builder/package/L.cpp '#include "winapi/security/Security.h"'
plant stubs/M.cpp '#include "winapi/base/Types.h"'
# The trust rules are shared by the builder, the start-up program and common/, and sit on
# the stand-in layer.
plant builder/N.cpp '#include "common/Trust/OwnFile.h"'
plant startup/O.cpp '#include "common/Trust/BoundedRequest.h"'
plant common/Utils/P.cpp '#include "common/Trust/OwnFile.h"'
plant common/Trust/Q.cpp '#include "winapi/base/Types.h"'
bash "$check" "$tree" >/dev/null

fails=0
expect_failure() { # file, include, text the report must hold
    local bad="$1" include="$2" text="$3" out
    plant "$bad" "#include <vector>
#include \"$include\""
    if out=$(bash "$check" "$tree" 2>&1); then
        echo "not caught: $bad including $include"; fails=1
    elif ! grep -F "$bad:2:" <<<"$out" | grep -qF "$text"; then
        echo "report does not name $bad:2 ($text): $out"; fails=1
    fi
    rm "$tree/$bad"
}
expect_failure common/Bad.cpp Device/IDevice.h '"Device/IDevice.h"'
expect_failure datastructs/Bad.h Operations/EraseOperation.h '"Operations/EraseOperation.h"'
expect_failure Device/Standards/Bad.cpp Device/Actions/IAction.h '"Device/Actions/IAction.h"'
expect_failure Device/Bad.cpp emulator/Drive.h 'includes the emulator above winapi/'
expect_failure emulator/Bad.cpp winapi/base/Types.h '"winapi/base/Types.h"'
expect_failure Gui/Bad.cpp emulator/Drive.h 'includes the emulator above winapi/'
expect_failure eraser/Controller/Bad.cpp Gui/Main.h 'eraser/ includes a higher layer (Gui/)'
expect_failure eraser/Bad.cpp Tui/Main.h 'eraser/ includes a higher layer (Tui/)'
expect_failure Tui/Bad.cpp eraser/Program/FrontEndRegistry.h 'Tui/ includes a higher layer (Program/)'
# Its list is empty: even the layers below it are out of bounds.
expect_failure reimaging/Crypto/lib/Bad.cpp winapi/base/Types.h 'crypto/ may include only its own folder'
expect_failure reimaging/Crypto/lib/Bad.h common/Utils/Strings.h '"common/Utils/Strings.h"'
expect_failure reimaging/Crypto/lib/Bad.cpp reimaging/Imaging.h 'crypto/ may include only its own folder'
expect_failure winapi/Bad.cpp reimaging/Crypto/lib/Data.h 'winapi/ includes a higher layer (crypto/)'
expect_failure builder/Bad.cpp common/Options/OptionNames.h 'builder/ may include only its own folder'
expect_failure builder/image/Bad.cpp startup/core/StartupOptions.h 'builder/ may include only its own folder'
expect_failure stubs/Bad.cpp reimaging/Crypto/lib/Data.h 'stubs/ may include only its own folder'
expect_failure common/Trust/Bad.cpp reimaging/Crypto/lib/Data.h 'trust/ may include only its own folder'
expect_failure common/Trust/Bad.cpp common/Utils/Strings.h 'trust/ may include only its own folder'
expect_failure winapi/Bad.cpp common/Trust/OwnFile.h 'winapi/ includes a higher layer (trust/)'
expect_failure reimaging/Crypto/lib/Bad.cpp common/Trust/OwnFile.h 'crypto/ may include only its own folder'
exit $fails
