// Writes the product package the builder carries: the product's manifest as
// output/manifest.json and its files in output/<folder>/, names separated by "/" as every
// zip reader takes them (the builder reads packages with backslashes too).
//   stavenholt-package-writer <package.zip> <manifest.json> <folder> <file>...
#include <zip.h>

#include <cstdio>
#include <string>

namespace {

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Add(zip_t* archive, const std::string& path, const std::string& name)
{
    zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
    if (!source) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), zip_strerror(archive));
        return false;
    }
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        std::fprintf(stderr, "cannot add %s: %s\n", name.c_str(), zip_strerror(archive));
        return false;
    }
    // libzip deflates at its strongest by default, which takes a minute over the eraser's
    // unstripped libraries for a tenth less size; every build writes this package.
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1) != 0) {
        std::fprintf(stderr, "cannot set the compression of %s: %s\n", name.c_str(), zip_strerror(archive));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <package.zip> <manifest.json> <folder> <file>...\n", argv[0]);
        return 2;
    }
    int error = 0;
    zip_t* archive = zip_open(argv[1], ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        std::fprintf(stderr, "cannot create %s (libzip error %d)\n", argv[1], error);
        return 1;
    }
    const std::string folder = std::string("output/") + argv[3] + "/";
    bool added = Add(archive, argv[2], "output/manifest.json");
    for (int i = 4; added && i < argc; ++i)
        added = Add(archive, argv[i], folder + BaseName(argv[i]));
    if (!added) {
        zip_discard(archive);
        std::remove(argv[1]);
        return 1;
    }
    if (zip_close(archive) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], zip_strerror(archive));
        zip_discard(archive);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
