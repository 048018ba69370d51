#pragma once

#include "reimaging/RestoreOptions.h"
#include "reimaging/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The four files that make the restored Windows run the start-up program at its first
// logon: the program, its options (secrets encrypted), the answer file and the script.
namespace tov::imaging {

inline constexpr const char* StartupProgramPath = "W:\\TovStartup.exe";
inline constexpr const char* StartupOptionsPath = "W:\\tov-startup-options.cfg";
inline constexpr const char* UnattendPath = "W:\\Windows\\Panther\\unattend.xml";
inline constexpr const char* FirstBootScriptPath = "W:\\TOV_script.cmd";

// 4004 for a missing file, 4003 when it cannot be opened, 4000 or 5005 on a failed read.
Result compute_file_sha256(const std::string& path, std::vector<std::uint8_t>& digest);
// The options file's lines in their fixed order; a secret that cannot be encrypted is
// left out with an Error line naming its key.
std::string build_startup_options(const RestoreOptions& options);
// Appends "key=value\n" (the value sealed as "<enc>..." when encrypt), nothing for an
// empty value. false when the value could not be sealed, or when a value written as it is
// holds CR, LF or NUL (logged with its key); nothing is appended then.
bool write_option_line(std::string& stream, std::string_view key, const std::string& value, bool encrypt);
// Base64 of a fresh IV and the AES-256-CBC cipher text; empty on any failure.
std::string encrypt_option_value(std::string_view passphrase, const std::string& value);
// Fourteen lines, the last without a line end; architecture as get_system_architecture
// gives it ("x64" becomes amd64).
std::string build_unattend_xml(const std::string& architecture);
std::string build_first_boot_script();
// Writes the four files onto W:. program empty: a build without the start-up program,
// which still leaves the answer file and the script. A failure to write the program or
// read it back, or a digest other than expected (5003), is returned; so is 4001 naming
// the file when the options file, the answer file or the script cannot be written.
Result deploy_startup_files(const RestoreOptions& options, std::span<const std::uint8_t> program,
                            std::span<const std::uint8_t> expectedDigest);

} // namespace tov::imaging
