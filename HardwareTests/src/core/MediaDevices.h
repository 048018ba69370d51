#pragma once

// Whether this computer has audio inputs and cameras, as Qt Multimedia lists them. The
// feature flags and the tests ask the same questions here; the outputs are the speaker
// test's own question.
namespace zkq::vormish::MediaDevices {

bool hasRecordingDevices();
bool hasCameras();

} // namespace zkq::vormish::MediaDevices
