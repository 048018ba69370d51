#include "HardwareTests/src/core/HardwareFeatures.h"

#include "HardwareTests/src/core/MediaDevices.h"
#include "HardwareTests/src/core/SpeakerTest.h"
#include "HardwareTests/src/core/TestLogging.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Utils/Network.h"
#include "common/Utils/System.h"

#include <QBluetoothLocalDevice>

namespace zkq::vormish {

namespace {

void assign(quint32& flags, quint32 bit, bool on)
{
    flags = on ? flags | bit : flags & ~bit;
}

} // namespace

HardwareFeatures& HardwareFeatures::instance()
{
    static HardwareFeatures features;
    return features;
}

void HardwareFeatures::determineDiagnosticSupport(const bool refresh)
{
    auto& info = Common::Hardware::HardwareInfo::Instance();
    if (refresh)
        info.Refresh();
    assign(m_flags, Battery, !info.GetHardware().Batteries.empty());

    if (Common::Utils::System::IsWinPE()) {
        assign(m_flags, Bluetooth, false);
    } else {
        const QBluetoothLocalDevice adapter;
        assign(m_flags, Bluetooth, adapter.isValid());
    }
    assign(m_flags, Camera, MediaDevices::hasCameras());
    m_flags |= BuiltInDisplay | ExternalDisplay;

    // Only ever set: a port that goes away between two looks still counts.
    for (const auto& interface : Common::Utils::Network::GetInterfaces(false, false)) {
        if (interface.Kind == Common::Utils::Network::KindEthernet)
            m_flags |= Ethernet;
        else if (interface.Kind == Common::Utils::Network::KindWifi)
            m_flags |= Wifi;
    }
    assign(m_flags, AudioOutput, SpeakerTest::hasPlaybackDevices(BuiltIn));
    assign(m_flags, AudioInput, MediaDevices::hasRecordingDevices());
    m_flags |= AlwaysSet;
    m_flags &= ~Undetected;
    qCDebug(lcFeatures).nospace() << "This model supports hardware diagnostic feature flags: 0x" << Qt::hex << m_flags;
}

} // namespace zkq::vormish
