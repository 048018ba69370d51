#pragma once

#include "Tui/Toolkit/Point.h"

#include <cstdint>
#include <string>

namespace Tui::Tk {

enum EventType : std::uint16_t {
    evNothing = 0x0000,
    evMouseDown = 0x0001,
    evMouseUp = 0x0002,
    evMouseMove = 0x0004,
    evMouseAuto = 0x0008,
    evMouseWheel = 0x0020,
    evKeyDown = 0x0010,
    evCommand = 0x0100,
    evBroadcast = 0x0200,
    evMouse = evMouseDown | evMouseUp | evMouseMove | evMouseAuto | evMouseWheel,
    evMessage = evCommand | evBroadcast,
};

// Keys. A printable character is its code point (the event's text holds its UTF-8);
// control keys have codes above the Unicode range; Alt adds kbAltMask.
enum Key : std::uint32_t {
    kbNoKey = 0,
    kbCtrlC = 0x03,
    kbCtrlZ = 0x1A,
    kbBack = 0x08,
    kbTab = 0x09,
    kbEnter = 0x0D,
    kbEsc = 0x1B,
    kbSpace = 0x20,
    kbSpecial = 0x110000,
    kbUp,
    kbDown,
    kbLeft,
    kbRight,
    kbHome,
    kbEnd,
    kbPgUp,
    kbPgDn,
    kbIns,
    kbDel,
    kbShiftTab,
    kbF1,
    kbF2,
    kbF3,
    kbF4,
    kbF5,
    kbF6,
    kbF7,
    kbF8,
    kbF9,
    kbF10,
    kbF11,
    kbF12,
    kbAltMask = 0x1000000,
};

// Alt plus a letter or digit; letters compare lower-cased.
constexpr std::uint32_t AltKey(char c)
{
    return kbAltMask | static_cast<std::uint32_t>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
}

enum MouseButton : std::uint8_t { mbLeftButton = 0x01, mbRightButton = 0x02, mbMiddleButton = 0x04 };
enum WheelDirection : std::uint8_t { mwUp = 0x01, mwDown = 0x02 };

// Commands the toolkit itself knows.
enum Command : std::uint16_t {
    cmValid = 0,
    cmQuit = 1,
    cmError = 2,
    cmMenu = 3,
    cmClose = 4,
    cmOK = 10,
    cmCancel = 11,
    cmYes = 12,
    cmNo = 13,
    cmDefault = 14,
    // Broadcasts.
    cmReceivedFocus = 50,
    cmReleasedFocus = 51,
    cmCommandSetChanged = 52,
    cmScrollBarChanged = 53,
    cmScrollBarClicked = 54,
    cmListItemSelected = 56,
    cmGrabDefault = 61,
    cmReleaseDefault = 62,
};

struct Event {
    std::uint16_t what = evNothing;
    // evKeyDown
    std::uint32_t key = kbNoKey;
    std::string text;
    // evMouse*: where is in screen coordinates.
    Point where;
    std::uint8_t buttons = 0;
    std::uint8_t wheel = 0;
    // evCommand, evBroadcast
    std::uint16_t command = 0;
    void* infoPtr = nullptr;

    static Event Key(std::uint32_t key, std::string text = {});
    static Event Mouse(std::uint16_t what, Point where, std::uint8_t buttons, std::uint8_t wheel = 0);
    static Event Message(std::uint16_t what, std::uint16_t command, void* info = nullptr);
};

} // namespace Tui::Tk
