#include "Device/PlaceholderDevice.h"

PlaceholderDevice::PlaceholderDevice(const Common::DataStructs::StorageDevice& device)
    : BasicDevice(device)
{
}

PlaceholderDevice::~PlaceholderDevice() = default;

bool PlaceholderDevice::PredictErasureLevels()
{
    return true;
}
