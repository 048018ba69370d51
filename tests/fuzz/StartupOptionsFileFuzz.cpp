// The options file the eraser leaves beside the start-up program: its text split into
// tokens and stored as a read of the file does, from memory.
#include "startup/core/StartupOptions.h"

#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
        return true;
    }();
    (void)quiet;
    StartupOptions options;
    // Bad input ends in lastError and discardedTokens; nothing may escape.
    options.storeTokens(StartupOptions::fileTokens(
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))));
    (void)options.toString();
    return 0;
}
