#include "reimaging/Deployment.h"

#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/Data.h"
#include "reimaging/Crypto/lib/Digest.h"
#include "reimaging/Crypto/lib/EncryptedValue.h"
#include "reimaging/Files.h"
#include "reimaging/Logging.h"
#include "reimaging/SystemFacts.h"

#include "BuildSecrets.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace tov::imaging {

namespace {

constexpr std::size_t ChunkSize = 4096;

const char* Flag(bool value)
{
    return value ? "true" : "false";
}

void WriteSecret(std::string& stream, std::string_view key, const std::string& value)
{
    if (!write_option_line(stream, key, value, true) && is_logging_enabled())
        log_error(log_text("Failed to encrypt the value of '", key, "', leaving it out of the options file"));
}

// A line break would start an option of its own, which the start-up program reads as
// given; a NUL would cut the line short.
bool BreaksLine(std::string_view value)
{
    return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Without its options the start-up program runs on its defaults; without the answer file
// or the script Windows never starts it: the restore has failed. The message is the log's.
Result Unwritten(const char* name, const char* path)
{
    return Result { ResultCode::WriteError, std::string("Failed write startup file: '") + name + "'", path };
}

} // namespace

Result compute_file_sha256(const std::string& path, std::vector<std::uint8_t>& digest)
{
    try {
        const fs::path file = native_path(path);
        if (!fs::exists(file))
            return Result { ResultCode::FileNotFound, "File does not exist", path };
        std::ifstream input(file, std::ios::binary);
        if (!input)
            return Result { ResultCode::AccessDenied, "Cannot open file for reading", path };
        CorvaneCrypto::Digest sha256(CorvaneCrypto::Digest::sha256());
        char chunk[ChunkSize];
        while (input) {
            input.read(chunk, ChunkSize);
            if (const std::streamsize got = input.gcount(); got > 0)
                sha256.update(CorvaneCrypto::Data(chunk, std::uint64_t(got)));
        }
        if (input.bad())
            return Result { ResultCode::ReadError, "Failed to read file contents", path };
        const CorvaneCrypto::Data result = sha256.getDigest();
        digest.assign(result.bytes, result.bytes + result.size);
        return {};
    } catch (const CorvaneCrypto::CorvaneCryptoException& error) {
        return Result { ResultCode::ReadError, error.what(), path };
    } catch (const std::exception& error) {
        return Result { ResultCode::FileSystemError, error.what(), path };
    }
}

std::string encrypt_option_value(std::string_view passphrase, const std::string& value)
{
    try {
        return CorvaneCrypto::EncryptedValue::encrypt(passphrase, value);
    } catch (...) {
        return {};
    }
}

bool write_option_line(std::string& stream, std::string_view key, const std::string& value, bool encrypt)
{
    if (value.empty())
        return true;
    if (!encrypt && BreaksLine(value)) {
        if (is_logging_enabled())
            log_warning(log_text("Refusing the value of '", key,
                                 "', which holds a line break or NUL, leaving it out of the options file"));
        return false;
    }
    std::string text = value;
    if (encrypt) {
        const std::string sealed = encrypt_option_value(BuildSecrets::SecretValuePassphrase, value);
        if (sealed.empty())
            return false;
        text = std::string(CorvaneCrypto::EncryptedValue::Prefix) + sealed;
    }
    stream.append(key).append("=").append(text).append("\n");
    return true;
}

std::string build_startup_options(const RestoreOptions& options)
{
    std::string stream;
    write_option_line(stream, "dry-run", "false", false);
    write_option_line(stream, "corvane-url", options.portalUrl, false);
    write_option_line(stream, "corvane-username", options.portalUsername, false);
    WriteSecret(stream, "corvane-password", options.portalPassword);
    write_option_line(stream, "corvane-validate-remote-certificate", Flag(options.validatePortalCertificate), false);
    write_option_line(stream, "driver-capture-path", options.driverCapturePath, false);
    WriteSecret(stream, "driver-capture-share-user", options.driverCaptureShareUser);
    WriteSecret(stream, "driver-capture-share-password", options.driverCaptureSharePassword);
    WriteSecret(stream, "msc-server-ip-address", options.mscServerIp);
    WriteSecret(stream, "msc-business-id", options.mscBusinessId);
    write_option_line(stream, "image-name", options.reportImageName, false);
    write_option_line(stream, "report-uuid", options.reportUuid, false);
    write_option_line(stream, "install-dpk", Flag(options.installDigitalProductKey), false);
    write_option_line(stream, "use-citizenship-license", Flag(options.useCitizenshipLicense), false);
    return stream;
}

std::string build_unattend_xml(const std::string& architecture)
{
    std::string value = architecture;
    std::transform(value.begin(), value.end(), value.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    });
    if (value == "x64")
        value = "amd64";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<unattend xmlns=\"urn:schemas-microsoft-com:unattend\" "
           "xmlns:wcm=\"http://schemas.microsoft.com/WMIConfig/2002/State\">\n"
           "  <settings pass=\"auditUser\">\n"
           "    <component name=\"Microsoft-Windows-Deployment\" processorArchitecture=\""
        + value
        + "\" publicKeyToken=\"31bf3856ad364e35\" language=\"neutral\" versionScope=\"nonSxS\">\n"
          "      <RunSynchronous>\n"
          "        <RunSynchronousCommand wcm:action=\"add\">\n"
          "          <Order>1</Order>\n"
          "          <Description>Install Drivers and Launch TOV Startup</Description>\n"
          "          <Path>C:\\TOV_script.cmd</Path>\n"
          "        </RunSynchronousCommand>\n"
          "      </RunSynchronous>\n"
          "    </component>\n"
          "  </settings>\n"
          "</unattend>";
}

std::string build_first_boot_script()
{
    return "@echo off\n"
           "\n"
           "if exist C:\\Drivers (\n"
           "    start /wait pnputil /add-driver C:\\Drivers\\*.inf /subdirs /install\n"
           "    rmdir /s /q C:\\Drivers\n"
           ")\n"
           "start C:\\TovStartup.exe\n"
           "exit";
}

Result deploy_startup_files(const RestoreOptions& options, std::span<const std::uint8_t> program,
                            std::span<const std::uint8_t> expectedDigest)
{
    if (!program.empty()) {
        if (is_logging_enabled())
            log_info(log_text("Extracting TovStartup.exe to: ", StartupProgramPath));
        if (Result written = write_file_contents(StartupProgramPath, program.data(), program.size()); !written.ok())
            return written;
        std::vector<std::uint8_t> digest;
        if (Result read = compute_file_sha256(StartupProgramPath, digest); !read.ok()) {
            if (is_logging_enabled())
                log_warning(log_text("Verification of extracted TovStartup.exe file failed: ", read.message));
            return read;
        }
        if (expectedDigest.empty()) {
            log_warning("Embedded resource hash is missing, skipping extracted file validation");
        } else if (!std::equal(digest.begin(), digest.end(), expectedDigest.begin(), expectedDigest.end())) {
            // Windows would run a corrupt program at its first logon.
            log_warning("Verification of extracted TovStartup.exe file failed, hashes don't match");
            return Result { ResultCode::ChecksumMismatch, "Checksum mismatch", StartupProgramPath };
        } else {
            log_info("Embedded resource hash was verified successfully against extracted file");
        }
        const std::string settings = build_startup_options(options);
        if (is_logging_enabled())
            log_info(log_text("Extracting tov-startup-options.cfg to: ", StartupOptionsPath));
        if (!write_file_contents(StartupOptionsPath, settings.data(), settings.size()).ok()) {
            if (is_logging_enabled())
                log_warning(
                    log_text("The tov-startup-options.cfg file failed to be extracted to: ", StartupOptionsPath));
            return Unwritten("tov-startup-options.cfg", StartupOptionsPath);
        }
    } else {
        log_warning("TovStartup executable is not embedded in this build");
    }
    const std::string unattend = build_unattend_xml(get_system_architecture());
    if (!write_file_contents(UnattendPath, unattend.data(), unattend.size()).ok()) {
        const Result failed = Unwritten("unattend.xml", UnattendPath);
        log_warning(failed.message);
        return failed;
    }
    const std::string script = build_first_boot_script();
    if (!write_file_contents(FirstBootScriptPath, script.data(), script.size()).ok()) {
        const Result failed = Unwritten("TOV_script.cmd", FirstBootScriptPath);
        log_warning(failed.message);
        return failed;
    }
    return {};
}

} // namespace tov::imaging
