#pragma once

#include "emulator/core/DriveSpec.h"
#include "emulator/core/EmulatedDrive.h"

#include <QString>

#include <memory>

namespace emu::DriveFactory {

// The model for the description's personality over `medium`; nullptr (and `error`) when the
// personality has no model yet or the description does not fit the medium.
std::shared_ptr<EmulatedDrive> Create(const DriveSpec& spec, std::shared_ptr<Medium> medium,
                                      std::shared_ptr<SimClock> clock, QString* error = nullptr);

// Opens (or creates) the described drive's image in `machineFolder` and builds the model over it.
// The image defaults to images/drive<N>.img.
std::shared_ptr<EmulatedDrive> Create(const DriveSpec& spec, const QString& machineFolder,
                                      std::shared_ptr<SimClock> clock, QString* error = nullptr);

// Where the described drive's image lives inside `machineFolder`.
QString ImagePath(const DriveSpec& spec, const QString& machineFolder);

} // namespace emu::DriveFactory
