// Replays stored fuzz inputs through a target's LLVMFuzzerTestOneInput: every file of the
// folders given, in name order. The first folder (the corpus) must hold at least one
// file; the others (found crashes) may be missing. A fault shows as a sanitizer report
// or a crash of this program.

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s corpus-folder [more folders]\n", argv[0]);
        return 2;
    }
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const QDir folder(QString::fromLocal8Bit(argv[i]));
        const QStringList names = folder.entryList(QDir::Files, QDir::Name);
        if (i == 1 && names.isEmpty()) {
            std::fprintf(stderr, "no inputs in %s\n", argv[i]);
            return 1;
        }
        for (const QString& name : names) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
                return 1;
            }
            const QByteArray input = file.readAll();
            // A block of exactly the input's size, as the fuzzer hands it over: the spare
            // capacity of the file's buffer would hide a read past the end from the
            // address sanitizer.
            const auto size = std::size_t(input.size());
            const auto exact = std::make_unique<std::uint8_t[]>(size);
            if (size > 0) {
                std::memcpy(exact.get(), input.constData(), size);
            }
            LLVMFuzzerTestOneInput(exact.get(), size);
            ++replayed;
        }
    }
    std::printf("%d inputs replayed\n", replayed);
    return 0;
}
