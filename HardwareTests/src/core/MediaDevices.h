#pragma once

// Whether this computer has audio and video devices, as Qt Multimedia lists them. The
// feature flags and the audio tests ask the same questions here.
namespace zkq::vormish::MediaDevices {

bool hasPlaybackDevices();
bool hasRecordingDevices();
bool hasCameras();

} // namespace zkq::vormish::MediaDevices
