/*
 * Maps a test id to an engine joined to its widget front end. createTest() builds the front end
 * for the host and hands it to the engine's constructor along with the settings, while
 * isTestImplemented() answers for the same ids without building anything. The two switches are
 * separate lists, so an id added to one must be added to the other.
 */
#include "HardwareTests/src/gui/TestFactory.h"

#include "HardwareTests/src/core/BatteryDischargeTest.h"
#include "HardwareTests/src/core/BatteryHealthTest.h"
#include "HardwareTests/src/core/BluetoothScanTest.h"
#include "HardwareTests/src/core/EthernetTest.h"
#include "HardwareTests/src/core/KeyboardTest.h"
#include "HardwareTests/src/core/MemoryStressTest.h"
#include "HardwareTests/src/core/MicrophoneTest.h"
#include "HardwareTests/src/core/MouseTest.h"
#include "HardwareTests/src/core/ProcessorStressTest.h"
#include "HardwareTests/src/gui/BuiltInDisplayTest.h"
#include "HardwareTests/src/gui/DisplayTestFrontend.h"
#include "HardwareTests/src/core/WifiPassiveTest.h"
#include "HardwareTests/src/core/WifiTest.h"
#include "HardwareTests/src/core/UsbTest.h"
#include "HardwareTests/src/gui/BatteryDischargeTestGuiFrontend.h"
#include "HardwareTests/src/gui/BatteryHealthTestGuiFrontend.h"
#include "HardwareTests/src/gui/BluetoothScanTestGuiFrontend.h"
#include "HardwareTests/src/core/SpeakerTest.h"
#include "HardwareTests/src/gui/EthernetTestGuiFrontend.h"
#include "HardwareTests/src/gui/ExternalDisplayTest.h"
#include "HardwareTests/src/gui/MemoryStressTestGuiFrontend.h"
#include "HardwareTests/src/gui/KeyboardTestGuiFrontend.h"
#include "HardwareTests/src/gui/MicrophoneTestGuiFrontend.h"
#include "HardwareTests/src/gui/MouseTestGuiFrontend.h"
#include "HardwareTests/src/gui/ProcessorStressTestGuiFrontend.h"
#include "HardwareTests/src/gui/SpeakerTestGuiFrontend.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestIds.h"
#include "HardwareTests/src/gui/UsbTestGuiFrontend.h"
#include "HardwareTests/src/gui/WebcamTest.h"
#include "HardwareTests/src/gui/WebcamTestFrontend.h"
#include "HardwareTests/src/gui/WifiPassiveTestGuiFrontend.h"
#include "HardwareTests/src/gui/WifiTestGuiFrontend.h"

namespace zkq::vormish {

// Nothing is cached: two calls with the same id give two separate tests, each with its own front
// end. tickMs reaches only the engines that take a period, such as WifiTest and
// ProcessorStressTest; for others, such as EthernetTest, the value makes no difference here.
ITest* createTest(VormishGuiTestDecorator* host, int id, QMap<QString, QVariant>& settings, int tickMs)
{
    switch (id) {
    case TestIds::Wifi:
        return new WifiTest(new WifiTestGuiFrontend(host), settings, nullptr, tickMs);
    case TestIds::Ethernet:
        return new EthernetTest(new EthernetTestGuiFrontend(host), settings);
    // Both display tests use the same front end class and differ in engine and picture.
    case TestIds::BuiltInDisplay:
        return new BuiltInDisplayTest(new DisplayTestFrontend(host, TestIcons::Display), settings);
    case TestIds::ExternalDisplay:
        return new ExternalDisplayTest(new DisplayTestFrontend(host, TestIcons::Hdmi), settings);
    case TestIds::Webcam:
        return new WebcamTest(new WebcamTestFrontend(host), settings);
    case TestIds::Bluetooth:
        return new BluetoothScanTest(new BluetoothScanTestGuiFrontend(host), settings);
    case TestIds::WifiPassive:
        return new WifiPassiveTest(new WifiPassiveTestGuiFrontend(host), settings, nullptr, tickMs);
    case TestIds::BatteryHealth:
        return new BatteryHealthTest(new BatteryHealthTestGuiFrontend(host), settings);
    case TestIds::BatteryDischarge:
        return new BatteryDischargeTest(new BatteryDischargeTestGuiFrontend(host), settings, nullptr, tickMs);
    case TestIds::Microphone:
        return new MicrophoneTest(new MicrophoneTestGuiFrontend(host), settings);
    // Speakers and headphones share one engine class and one front end class; the BuiltIn or
    // Headphones argument and the icon set them apart.
    case TestIds::Speakers:
        return new SpeakerTest(new SpeakerTestGuiFrontend(host, TestIcons::Speaker), BuiltIn, settings, nullptr,
                               tickMs);
    case TestIds::Headphones:
        return new SpeakerTest(new SpeakerTestGuiFrontend(host, TestIcons::Headphone), Headphones, settings, nullptr,
                               tickMs);
    case TestIds::Processor:
        return new ProcessorStressTest(new ProcessorStressTestGuiFrontend(host), settings, nullptr, tickMs);
    case TestIds::Memory:
        return new MemoryStressTest(new MemoryStressTestGuiFrontend(host), settings, nullptr, tickMs);
    // The only front end here that is given the settings as well as its engine.
    case TestIds::Keyboard:
        return new KeyboardTest(new KeyboardTestGuiFrontend(host, settings), settings);
    case TestIds::Mouse:
        return new MouseTest(new MouseTestGuiFrontend(host), settings);
    case TestIds::UsbPorts:
        return new UsbTest(new UsbTestGuiFrontend(host), settings);
    // Trackpad (4010) and Touchbar (4030) have ids but no case, so they end here just like an
    // unknown number. A caller has to check for null or ask isTestImplemented() first.
    default:
        return nullptr;
    }
}

// Lists the ids by hand, since asking createTest() would build a whole test and its widgets just
// to get an answer. An id present only here would promise a test and then yield null; one present
// only in createTest() would be reported as not implemented although it can be built.
bool isTestImplemented(int id)
{
    switch (id) {
    case TestIds::Wifi:
    case TestIds::Ethernet:
    case TestIds::BuiltInDisplay:
    case TestIds::ExternalDisplay:
    case TestIds::Webcam:
    case TestIds::Bluetooth:
    case TestIds::WifiPassive:
    case TestIds::BatteryHealth:
    case TestIds::BatteryDischarge:
    case TestIds::Microphone:
    case TestIds::Speakers:
    case TestIds::Headphones:
    case TestIds::Processor:
    case TestIds::Memory:
    case TestIds::Keyboard:
    case TestIds::Mouse:
    case TestIds::UsbPorts:
        return true;
    // For example, 4010 gives false here and null from createTest().
    default:
        return false;
    }
}

} // namespace zkq::vormish
