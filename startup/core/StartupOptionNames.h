#pragma once

// The start-up program's option names: the command line, the options file the eraser
// writes beside the program, and every reader of the option set use these.
namespace StartupOptionNames {

inline constexpr char Help[] = "help";
inline constexpr char DryRun[] = "dry-run";
inline constexpr char CorvaneUrl[] = "corvane-url";
inline constexpr char CorvaneUsername[] = "corvane-username";
inline constexpr char CorvanePassword[] = "corvane-password";
inline constexpr char CorvaneValidateRemoteCertificate[] = "corvane-validate-remote-certificate";
inline constexpr char DriverCapturePath[] = "driver-capture-path";
inline constexpr char DriverCaptureShareUser[] = "driver-capture-share-user";
inline constexpr char DriverCaptureSharePassword[] = "driver-capture-share-password";
inline constexpr char MscServerIpAddress[] = "msc-server-ip-address";
inline constexpr char MscBusinessId[] = "msc-business-id";
inline constexpr char ImageName[] = "image-name";
inline constexpr char ReportUuid[] = "report-uuid";
inline constexpr char InstallDpk[] = "install-dpk";
inline constexpr char UseCitizenshipLicense[] = "use-citizenship-license";

// The file the eraser leaves beside the program after a restore.
inline constexpr char ConfigFileName[] = "tov-startup-options.cfg";

} // namespace StartupOptionNames
