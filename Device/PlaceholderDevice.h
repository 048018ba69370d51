#pragma once

#include "Device/BasicDevice.h"

// Holds a newly found drive's place in the registry until its real device object is
// made, and stays there for a drive that no device class accepts.
class PlaceholderDevice : public BasicDevice {
public:
    explicit PlaceholderDevice(const Common::DataStructs::StorageDevice& device);
    ~PlaceholderDevice() override;

    // Nothing to predict for a drive that is not identified.
    bool PredictErasureLevels() override;
};
