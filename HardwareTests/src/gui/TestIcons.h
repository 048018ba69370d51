/*
 * Names the pictures in two forms that cannot be swapped. The first group holds full resource
 * paths, ready for code that opens a path, such as TestScene::setImage(); the second holds bare
 * file names for loadIcon(), which puts the icons folder in front itself. The names are plain
 * strings, so a misspelt one still compiles and shows only as a missing picture at run time.
 */
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// The test library's pictures, compiled in under ":/vormish/resources/".
namespace zkq::vormish::TestIcons {

inline constexpr const char* Processor = ":/vormish/resources/icons/cpuSmall.svg";
inline constexpr const char* Memory = ":/vormish/resources/icons/memorySmall.svg";
inline constexpr const char* Ethernet = ":/vormish/resources/icons/ethernet.svg";
inline constexpr const char* Display = ":/vormish/resources/icons/display.svg";
inline constexpr const char* Hdmi = ":/vormish/resources/icons/hdmi.svg";
inline constexpr const char* Webcam = ":/vormish/resources/icons/webcam.svg";
inline constexpr const char* BatteryDischarge = ":/vormish/resources/icons/batteryDischarge.svg";
inline constexpr const char* BatteryHealth = ":/vormish/resources/icons/batteryHealth.svg";
inline constexpr const char* Bluetooth = ":/vormish/resources/icons/bluetooth.svg";
inline constexpr const char* Wifi = ":/vormish/resources/icons/wifi.svg";
inline constexpr const char* Microphone = ":/vormish/resources/icons/microphone.svg";
inline constexpr const char* Speaker = ":/vormish/resources/icons/speaker.svg";
inline constexpr const char* Headphone = ":/vormish/resources/icons/headphone.svg";
// The same file as UsbAttached below, but as a full path; given to loadIcon() it would get the
// folder twice and find nothing.
inline constexpr const char* Usb = ":/vormish/resources/icons/usb.svg";
inline constexpr const char* TargetActive = ":/vormish/resources/icons/targetActive.svg";
inline constexpr const char* TargetInactive = ":/vormish/resources/icons/targetInactive.svg";

// The names of the pictures loadIcon takes.
inline constexpr const char* MouseKeyActive = "mouseKeyActivated.svg";
inline constexpr const char* MouseKeyInactive = "mouseKeyInactive.svg";
// The wheel files are spelt "mousewheel" in lower case, unlike the constants, and resource lookup
// minds the case.
inline constexpr const char* MouseWheelActive = "mousewheelActivated.svg";
inline constexpr const char* MouseWheelInactive = "mousewheelInactive.svg";
inline constexpr const char* MouseBase = "mouseBase.svg";
inline constexpr const char* ArrowUp = "arrowUpBlue.svg";
inline constexpr const char* ArrowDown = "arrowDownBlue.svg";
// loadIcon() turns this into ":/vormish/resources/icons/usb.svg". UsbPortWidget picks between this
// picture and the next by whether the port is attached.
inline constexpr const char* UsbAttached = "usb.svg";
inline constexpr const char* UsbMissing = "usbMissing.svg";

// Registers the compiled-in resource tree; the program calls it once at start.
void registerResources();

} // namespace zkq::vormish::TestIcons

namespace zkq::vormish {

// The picture of that name among the icons, drawn at that size.
QPixmap loadIcon(const QString& name, const QSize& size);

} // namespace zkq::vormish
