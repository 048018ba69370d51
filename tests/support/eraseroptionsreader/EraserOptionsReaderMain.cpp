// Reads an options file as the eraser does and prints the named options' values, one
// "name=value" line each, after "loaded" or "failed".
//   eraser_options_reader <file> <name>...
#include "common/Options.h"
#include "common/Options/OptionsLoader.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    Options options;
    const bool loaded = OptionsLoader::ParseConfigFile(options, argv[1], true);
    std::printf("%s\n", loaded ? "loaded" : "failed");
    for (int i = 2; i < argc; ++i)
        std::printf("%s=%s\n", argv[i], options.GetString(argv[i]).c_str());
    return 0;
}
