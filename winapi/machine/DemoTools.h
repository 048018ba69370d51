#pragma once

#include <QString>

namespace winapi {

// The demo machine's stand-ins for the Windows tools of the system report (msinfo32,
// ipconfig, driverquery, sc; bcdedit is built in). Each prints this computer's real
// facts (DMI, ip addr, loaded modules, services) for the one command line the report uses, and refuses any other as the real tool would.
// Beside them the product-key task's two: an oa3tool that makes up a key and its
// report, and a cscript that installs a key by recording it in events.log. And those of
// the start-up tasks: taskkill, explorer and reagentc for the preparation, netsh removing
// Wi-Fi profiles from wlan.json, xcopy onto drive folders and network drives, mmc for the
// Device Manager, and a powershell that runs the scripts the tasks write.
class DemoTools {
public:
    // Writes each tool that the folder lacks or holds with other content.
    static void Install(const QString& toolsFolder);
};

} // namespace winapi
