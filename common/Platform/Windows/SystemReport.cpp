#include "common/Platform/Windows/SystemReport.h"

#include "common/Utils/FileSystem.h"
#include "common/Utils/String.h"
#include "common/Utils/System.h"

#include <QDir>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace Common::Platform {

namespace {

namespace fs = std::filesystem;

constexpr int systemInfoTimeoutMs = 600000;
constexpr int toolTimeoutMs = 120000;
constexpr int lsiControllerCount = 5;

struct RaidTool {
    std::vector<std::string> fileNames;
    std::vector<std::string> arguments; // before the redirection
    std::string reportFile;
    bool perController = false; // run once per controller index, appending
};

const std::vector<RaidTool>& RaidTools()
{
    static const std::vector<RaidTool> tools {
        { { "arcconf.exe" }, { "list" }, "raid_adaptec.txt" },
        { { "perccli.exe", "perccli64_7_1.exe", "storcli64.exe" }, { "show", "all" }, "raid_perc.txt" },
        { { "hpssacli.exe", "ssacli.exe", "hpacucli.exe" }, { "ctrl", "all", "show", "detail" }, "raid_hpsa.txt" },
        { { "sas2ircu.exe", "sas3ircu.exe" }, { "display" }, "raid_lsi.txt", true },
        { { "mvsetup.exe" }, { "info", "-o", "hba" }, "raid_marvell.txt" },
        { { "megacli.exe" }, { "-adpAllInfo", "-aALL" }, "raid_mega.txt" },
    };
    return tools;
}

// The report file's path as the command interpreter is given it: backslashes only.
std::string TargetPath(const std::string& folder, const std::string& fileName)
{
    std::string path = (fs::path(folder) / fileName).string();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

void Run(const std::string& program, std::vector<std::string> arguments, int timeoutMs)
{
    // What the tool wrote went to the file; its answer and exit code say nothing more.
    Common::Utils::System::ExecuteCommand(program, arguments, false, nullptr, timeoutMs);
}

void RunRedirected(const std::string& program, std::vector<std::string> arguments, const char* redirection,
                   const std::string& target, int timeoutMs)
{
    arguments.push_back(redirection);
    arguments.push_back(target);
    Run(program, std::move(arguments), timeoutMs);
}

const RaidTool* FindRaidTool(const std::string& fileName)
{
    for (const RaidTool& tool : RaidTools())
        for (const std::string& name : tool.fileNames)
            if (Common::Utils::String::EqualsIgnoreCase(fileName, name))
                return &tool;
    return nullptr;
}

void CopyStartupLog(const std::string& folder)
{
    QString path = qEnvironmentVariable("SystemRoot") + QStringLiteral("/System32/wpeinit.log");
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const std::string log = QDir::cleanPath(path).toStdString();
    if (Common::Utils::FileSystem::Exists(log))
        Common::Utils::FileSystem::Copy(log, TargetPath(folder, "wpeinit.log"));
}

void CollectRaidDumps(const std::string& folder)
{
    const fs::path helpers = fs::path(Common::Utils::FileSystem::GetApplicationDirectory()) / "RaidHelpers";
    if (!fs::exists(helpers))
        return;
    for (const fs::directory_entry& entry : fs::directory_iterator(helpers)) {
        const std::string fileName = entry.path().filename().string();
        const std::string program = entry.path().string();
        // The vendors ship their tools with a lower-case extension; anything else is not one of them.
        if (!Common::Utils::String::EndsWith(fileName, ".exe"))
            continue;
        const RaidTool* tool = FindRaidTool(fileName);
        if (!tool)
            continue;
        const std::string target = TargetPath(folder, tool->reportFile);
        if (!tool->perController) {
            RunRedirected(program, tool->arguments, ">", target, toolTimeoutMs);
            continue;
        }
        for (int controller = 0; controller < lsiControllerCount; ++controller) {
            std::vector<std::string> arguments { std::to_string(controller) };
            arguments.insert(arguments.end(), tool->arguments.begin(), tool->arguments.end());
            RunRedirected(program, std::move(arguments), controller == 0 ? ">" : ">>", target, toolTimeoutMs);
        }
    }
}

} // namespace

void CollectSystemReport(const std::string& folder)
{
    Run("msinfo32", { "/report", TargetPath(folder, "system_info.txt") }, systemInfoTimeoutMs);
    RunRedirected("ipconfig", { "/all" }, ">", TargetPath(folder, "network_info.txt"), toolTimeoutMs);
    RunRedirected("driverquery", { "/v", "/fo", "list" }, ">", TargetPath(folder, "driver_info.txt"), toolTimeoutMs);
    RunRedirected("sc", { "query" }, ">", TargetPath(folder, "services.txt"), toolTimeoutMs);
    RunRedirected("bcdedit", { "/enum", "all" }, ">", TargetPath(folder, "boot_config.txt"), toolTimeoutMs);
    CopyStartupLog(folder);
    CollectRaidDumps(folder);
}

} // namespace Common::Platform
