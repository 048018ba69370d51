// The text reports of the RAID vendor tools that are parsed without running a tool: the
// HP configuration dump and one Adaptec controller report. The first byte picks the parser.
#include "Device/Raid/AdaptecSasRaid.h"
#include "Device/Raid/HpSmartArray.h"
#include "Device/Raid/RaidText.h"

#include <QLoggingCategory>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("device.raid.debug=false\ndevice.raid.warning=false"));
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    const std::vector<std::string> lines
        = Raid::OutputLines(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (data[0] & 1) {
        Raid::HpSmartArray hp;
        hp.ParseConfiguration(lines);
    } else {
        Raid::AdaptecSasRaid adaptec;
        adaptec.ParseConfig(1, lines);
    }
    return 0;
}
