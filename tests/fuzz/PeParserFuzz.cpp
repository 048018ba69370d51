// A Portable Executable file that the builder maps while it follows imports through a boot
// image: its headers, section table, descriptors and names all come from the file. Every
// read must stay inside it, and what comes out keeps the parser's promises.
#include "builder/services/PeParser.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

namespace {

void CheckNames(const QStringList& names)
{
    QSet<QString> seen;
    for (const QString& name : names) {
        if (name.isEmpty() || name.size() > 260 || name != name.toLower() || seen.contains(name))
            std::abort();
        seen.insert(name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The fuzzer's buffer is exactly the file, so a read past its end is a sanitizer report.
    const PeParser parser = PeParser::fromView(data, size);
    if (!parser.isValid && (!parser.imports.isEmpty() || !parser.delayImports.isEmpty()))
        std::abort();
    CheckNames(parser.imports);
    CheckNames(parser.delayImports);
    return 0;
}
