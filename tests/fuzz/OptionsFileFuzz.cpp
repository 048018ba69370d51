// The options file a user hands the eraser, read by the loader from a file as at start-up.
#include "common/Options.h"
#include "common/Options/OptionsLoader.h"

#include <QLoggingCategory>
#include <QTemporaryFile>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        return true;
    }();
    (void)quiet;
    QTemporaryFile file;
    if (!file.open())
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.flush();
    Options options;
    OptionsLoader::ParseConfigFile(options, file.fileName().toStdString(), true);
    return 0;
}
