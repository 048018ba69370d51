#pragma once

#include "Tui/Toolkit/Event.h"

#include <cstdint>

namespace Tui {

using Tk::cmCancel;
using Tk::cmMenu;
using Tk::cmNo;
using Tk::cmOK;
using Tk::cmQuit;
using Tk::cmYes;

// The text-mode front end's commands.
enum Command : std::uint16_t {
    cmShowErasure = 102,
    cmShowInventory = 105,
    cmShowReports = 106,
    cmAbout = 107,
    cmSettings = 108,
    cmErase = 109,
    cmCancelOperation = 111,
    cmCancelAll = 112,
    cmSaveReport = 113,
    cmSaveAllReports = 114,
    cmPreviewReport = 117,
    cmCheckBoxToggled = 119,
    cmScreenResized = 122,
    cmEula = 123,
    cmAddCustomField = 124,
    cmShowReimaging = 125,
    // Not 125: Alt-G on the re-imaging window must only bring it to the front.
    cmStartReimage = 126,
    cmAddCustomFieldBase = 140,
};

} // namespace Tui
