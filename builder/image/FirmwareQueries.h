#pragma once

// Whether this computer started from UEFI firmware; false on legacy BIOS and whenever
// the firmware cannot be asked.
bool isUefiFirmware();
// Whether the firmware says the computer was built as a Secured-core PC; false whenever
// it does not say so in one non-zero byte, or cannot be asked.
bool isSecuredCorePc();
