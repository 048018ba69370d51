#pragma once

#include <string>

namespace tov::imaging {

// What drives one restore; every text UTF-8. The fields said to be handed on go only into
// the start-up program's options file.
struct RestoreOptions {
    std::string targetDisk; // "\\.\PhysicalDriveN"; empty: the first non-removable disk
    std::string imageName;
    std::string imagesPath; // a folder, or a share "\\server\share\..."
    std::string imagesShareUser;
    std::string imagesSharePassword;
    std::string driversPath; // empty: no driver injection
    std::string driversShareUser;
    std::string driversSharePassword;
    std::string portalUrl;      // handed on
    std::string portalUsername; // handed on
    std::string portalPassword; // handed on
    bool validatePortalCertificate = false;
    std::string mscServerIp;   // handed on
    std::string mscBusinessId; // handed on
    std::string driverCapturePath;
    std::string driverCaptureShareUser;
    std::string driverCaptureSharePassword;
    std::string reportImageName; // handed on
    std::string reportUuid;      // handed on
    bool installDigitalProductKey = true;
    bool useCitizenshipLicense = false;

    // imagesPath joined with imageName (an absolute name stands alone), ".wim" added to a
    // name without any extension; "a.esd" and "a." stay as they are.
    std::string image_file_path() const;
};

} // namespace tov::imaging
