// The options file a user hands the eraser: its text split into tokens and parsed as the
// loader does at start-up, from memory (a temporary file per input made the disk, not
// the parser, the limit).
#include "common/Options.h"
#include "common/Options/OptionsLoader.h"

#include <QLoggingCategory>

#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        return true;
    }();
    (void)quiet;
    Options options;
    try {
        // The file reader catches what the parser throws and keeps it as the last error.
        OptionsLoader::Parse(
            options, OptionsLoader::ConfigFileTokens(std::string(reinterpret_cast<const char*>(data), size)), true);
    } catch (const std::exception&) {
    }
    return 0;
}
