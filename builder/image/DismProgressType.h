#pragma once

// Which DISM call a progress report comes from.
enum class DismProgressType : int {
    Mount = 0,
    Unmount = 1,
    AddPackage = 2,
};
