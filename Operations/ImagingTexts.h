#pragma once

#include <cstdint>
#include <string>

// The eraser's words for the imaging library's results and stages.

// The translated text of a result code; "Unknown error (<code>)" for a code without one.
std::string ImagingErrorToString(std::int32_t code);

// The step (1 to 9) the user sees for a restore stage; 1 for a value that is no stage.
std::int32_t ImagingStageToStep(std::int32_t stage);

// The progress state the re-image operation publishes for a stage; Initializing for a
// value that is no stage.
std::int32_t ImagingStageToProgressState(std::int32_t stage);
