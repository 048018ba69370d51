#pragma once

namespace Common::DataStructs {

// A drive's temperature reading with its thresholds, in kelvins; all 0 when the drive gives none.
struct DeviceTemperature {
    bool IsOverheated = false;
    double CurrentKelvin = 0.0;
    double WarningKelvin = 0.0;
    double CriticalKelvin = 0.0;
};

} // namespace Common::DataStructs
