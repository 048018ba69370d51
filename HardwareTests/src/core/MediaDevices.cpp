#include "HardwareTests/src/core/MediaDevices.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

namespace zkq::vormish::MediaDevices {

bool hasRecordingDevices()
{
    return !QMediaDevices::audioInputs().isEmpty();
}

bool hasCameras()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

} // namespace zkq::vormish::MediaDevices
