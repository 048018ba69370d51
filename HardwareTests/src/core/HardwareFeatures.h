#pragma once

#include <QObject>

namespace zkq::vormish {

// The test-relevant hardware of this computer as one word of flags, computed once the
// inventory is available. One instance per process.
class HardwareFeatures : public QObject {
    Q_OBJECT

public:
    enum Feature : quint32 {
        Battery = 0x1,
        Bluetooth = 0x2,
        Camera = 0x4,
        BuiltInDisplay = 0x8,
        Ethernet = 0x10,
        ExternalDisplay = 0x20,
        HeadphoneJack = 0x40,
        Keyboard = 0x100,
        AudioInput = 0x800,
        AudioOutput = 0x2000,
        // Gates the USB port test beside UsbPorts; no detection sets it.
        UsbPortsSecondary = 0x4000,
        Touchbar = 0x8000,
        Trackpad = 0x20000,
        UsbPorts = 0x40000,
        Wifi = 0x80000,
    };
    // No detection exists for these; they stay clear.
    static constexpr quint32 Undetected = 0x80 | 0x200 | 0x400 | 0x1000 | 0x4000 | 0x8000 | 0x10000 | 0x20000;
    static constexpr quint32 AlwaysSet = BuiltInDisplay | ExternalDisplay | HeadphoneJack | Keyboard | UsbPorts;

    static HardwareFeatures& instance();

    quint32 flags() const { return m_flags; }
    bool supportOverride() const { return m_supportOverride; }
    // Whether an unforced test of that bit may run.
    bool supports(quint32 bit) const { return m_supportOverride || (m_flags & bit) != 0; }

    void determineDiagnosticSupport(const bool refresh);

private:
    HardwareFeatures() = default;

    quint32 m_flags = 0;
    bool m_supportOverride = false;
};

} // namespace zkq::vormish
