#include "winapi/imapi/FileSystemImage.h"

#ifndef _WIN32

#include "winapi/imapi/BootOptions.h"
#include "winapi/imapi/IsoImageResult.h"
#include "winapi/machine/PathMap.h"

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cstdlib>
#include <cstring>
#include <mutex>

const CLSID CLSID_MsftFileSystemImage
    = { 0x2C941FC5, 0x975B, 0x59BE, { 0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5 } };
const IID IID_IFileSystemImage = { 0x2C941FE1, 0x975B, 0x59BE, { 0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5 } };
const IID IID_IFileSystemImage2 = { 0xD7644B2C, 0xE416, 0x44B3, { 0x89, 0x2A, 0x4B, 0x95, 0x21, 0x0B, 0x52, 0xB0 } };
const IID IID_IFsiDirectoryItem = { 0x2C941FDC, 0x975B, 0x59BE, { 0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5 } };

Q_LOGGING_CATEGORY(lcWinapiImapi, "winapi.imapi")

namespace winapi::imapi {

namespace {

constexpr DWORD PathNotFound = 3; // ERROR_PATH_NOT_FOUND
constexpr int MaxVolumeName = 32;
constexpr LONG KnownFileSystems = FsiFileSystemISO9660 | FsiFileSystemJoliet | FsiFileSystemUDF;
constexpr LONG UdfRevisions[] = { 0x102, 0x150, 0x200, 0x201, 0x250, 0x260 };
// Boot images and the catalogue are in no folder of any tree, yet written.
constexpr int HiddenEverywhere = LIBISO_HIDE_ON_RR | LIBISO_HIDE_ON_JOLIET | LIBISO_HIDE_ON_1999;
// El Torito counts the load size in 512-byte virtual sectors, in 16 bits.
constexpr qsizetype VirtualSector = 512;
constexpr qsizetype MaxLoadSectors = 0xFFFF;
// El Torito boot-info-table patch of the image (bytes 8 to 63), which CD loaders find
// themselves by.
constexpr int PatchBootInfoTable = 1;

void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (iso_init() < 0)
            qCWarning(lcWinapiImapi) << "libisofs could not be initialised";
        // Problems come back as return values, logged by us; none is printed.
        char never[] = "NEVER";
        char prefix[] = "libisofs";
        iso_set_msgs_severities(never, never, prefix);
    });
}

HRESULT Failed(const char* what, int code)
{
    qCWarning(lcWinapiImapi) << what << "failed:" << (code < 0 ? iso_error_to_msg(code) : "");
    return code == static_cast<int>(ISO_OUT_OF_MEM) ? E_OUTOFMEMORY : E_FAIL;
}

// The root folder of the image: the folders added to it are kept by the image.
class RootItem : public com::ComObject<IFsiDirectoryItem> {
public:
    explicit RootItem(QList<FileSystemImage::Tree>* trees)
        : m_trees(trees)
    {
    }
    void Detach() { m_trees = nullptr; }

    HRESULT AddTree(BSTR sourceDirectory, VARIANT_BOOL includeBaseDirectory) override
    {
        if (!sourceDirectory)
            return E_POINTER;
        if (!m_trees)
            return E_UNEXPECTED;
        const QString folder = PathMap::NativePath(QString::fromWCharArray(sourceDirectory));
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return HRESULT_FROM_WIN32(PathNotFound);
        m_trees->append({ QDir(folder).absolutePath(), includeBaseDirectory != VARIANT_FALSE });
        return S_OK;
    }

protected:
    const IID& InterfaceId() const override { return IID_IFsiDirectoryItem; }

private:
    QList<FileSystemImage::Tree>* m_trees;
};

// Owns what libisofs hands out until the result takes the generator.
struct IsoImageRef {
    IsoImage* image = nullptr;
    IsoWriteOpts* options = nullptr;
    ~IsoImageRef()
    {
        if (options)
            iso_write_opts_free(options);
        if (image)
            iso_image_unref(image);
    }
};

// A hidden file of the image's root holding the bytes, under a name no content file has.
int AddHiddenFile(IsoImage* image, const QByteArray& bytes, const char* stem, QByteArray* path)
{
    for (int n = 0;; ++n) {
        const QByteArray name = QByteArray(stem) + QByteArray::number(n);
        auto* copy = static_cast<unsigned char*>(std::malloc(bytes.size()));
        if (!copy)
            return ISO_OUT_OF_MEM;
        std::memcpy(copy, bytes.constData(), bytes.size());
        IsoStream* stream = nullptr;
        int rc = iso_memory_stream_new(copy, bytes.size(), &stream);
        if (rc < 0) {
            std::free(copy);
            return rc;
        }
        IsoFile* file = nullptr;
        rc = iso_tree_add_new_file(iso_image_get_root(image), name.constData(), stream, &file);
        if (rc == static_cast<int>(ISO_NODE_NAME_NOT_UNIQUE)) {
            iso_stream_unref(stream);
            continue;
        }
        if (rc < 0) {
            iso_stream_unref(stream);
            return rc;
        }
        iso_node_set_hidden(reinterpret_cast<IsoNode*>(file), HiddenEverywhere | LIBISO_HIDE_BUT_WRITE);
        *path = '/' + name;
        return ISO_SUCCESS;
    }
}

} // namespace

IUnknown* CreateFileSystemImage()
{
    return static_cast<IFileSystemImage2*>(new FileSystemImage);
}

FileSystemImage::FileSystemImage()
    : m_root(new RootItem(&m_trees))
{
}

FileSystemImage::~FileSystemImage()
{
    static_cast<RootItem*>(m_root)->Detach();
    m_root->Release();
    ReleaseBootOptions();
}

HRESULT FileSystemImage::QueryInterface(REFIID riid, void** object)
{
    if (object && riid == IID_IFileSystemImage) {
        AddRef();
        *object = static_cast<IFileSystemImage*>(this);
        return S_OK;
    }
    return ComObject<IFileSystemImage2>::QueryInterface(riid, object);
}

void FileSystemImage::ReleaseBootOptions()
{
    for (BootOptions* options : m_bootOptions)
        options->Release();
    m_bootOptions.clear();
}

HRESULT FileSystemImage::get_Root(IFsiDirectoryItem** pVal)
{
    if (!pVal)
        return E_POINTER;
    m_root->AddRef();
    *pVal = m_root;
    return S_OK;
}

HRESULT FileSystemImage::put_FileSystemsToCreate(FsiFileSystems newVal)
{
    if (newVal == FsiFileSystemNone || (newVal & ~KnownFileSystems) != 0)
        return E_INVALIDARG;
    m_fileSystems = newVal;
    return S_OK;
}

HRESULT FileSystemImage::get_FileSystemsToCreate(FsiFileSystems* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = static_cast<FsiFileSystems>(m_fileSystems);
    return S_OK;
}

HRESULT FileSystemImage::put_UDFRevision(LONG newVal)
{
    for (LONG revision : UdfRevisions)
        if (revision == newVal) {
            m_udfRevision = newVal;
            return S_OK;
        }
    return E_INVALIDARG;
}

HRESULT FileSystemImage::put_VolumeName(BSTR newVal)
{
    const QString name = newVal ? QString::fromWCharArray(newVal) : QString();
    if (name.size() > MaxVolumeName)
        return E_INVALIDARG;
    m_volumeName = name;
    return S_OK;
}

HRESULT FileSystemImage::get_VolumeName(BSTR* pVal)
{
    if (!pVal)
        return E_POINTER;
    const std::wstring name = m_volumeName.toStdWString();
    *pVal = SysAllocString(name.c_str());
    return *pVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT FileSystemImage::put_FreeMediaBlocks(LONG newVal)
{
    if (newVal < 0)
        return E_INVALIDARG;
    return newVal == 0 ? S_OK : E_NOTIMPL;
}

HRESULT FileSystemImage::put_BootImageOptionsArray(SAFEARRAY* newVal)
{
    QList<BootOptions*> entries;
    const auto dropEntries = [&entries] {
        for (BootOptions* options : entries)
            options->Release();
    };
    if (newVal) {
        VARTYPE vt = VT_EMPTY;
        if (FAILED(SafeArrayGetVartype(newVal, &vt)) || vt != VT_VARIANT || SafeArrayGetDim(newVal) != 1)
            return E_INVALIDARG;
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(newVal, &data)))
            return E_INVALIDARG;
        const auto* values = static_cast<const VARIANT*>(data);
        for (ULONG i = 0; i < newVal->rgsabound[0].cElements; ++i) {
            const VARIANT& value = values[i];
            IBootOptions* options = nullptr;
            if ((value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) || !value.punkVal
                || FAILED(value.punkVal->QueryInterface(IID_IBootOptions, reinterpret_cast<void**>(&options)))) {
                SafeArrayUnaccessData(newVal);
                dropEntries();
                return E_INVALIDARG;
            }
            // Only this stand-in's own objects can be laid out.
            auto* ours = dynamic_cast<BootOptions*>(options);
            if (!ours || !ours->HasImage()) {
                options->Release();
                SafeArrayUnaccessData(newVal);
                dropEntries();
                return E_INVALIDARG;
            }
            entries.append(ours);
        }
        SafeArrayUnaccessData(newVal);
    }
    ReleaseBootOptions();
    m_bootOptions = entries;
    return S_OK;
}

HRESULT FileSystemImage::CreateResultImage(IFileSystemImageResult** resultStream)
{
    if (!resultStream)
        return E_POINTER;
    *resultStream = nullptr;
    InitLibrary();

    IsoImageRef iso;
    const QByteArray volume = m_volumeName.toUtf8();
    int rc = iso_image_new(volume.constData(), &iso.image);
    if (rc < 0)
        return Failed("iso_image_new", rc);
    // Windows readers see no owners, modes or extended attributes.
    iso_image_set_ignore_aclea(iso.image, 3);

    for (const Tree& tree : m_trees) {
        IsoDir* parent = iso_image_get_root(iso.image);
        if (tree.includeBase) {
            IsoDir* base = nullptr;
            rc = iso_tree_add_new_dir(parent, QFileInfo(tree.folder).fileName().toUtf8().constData(), &base);
            if (rc < 0)
                return Failed("iso_tree_add_new_dir", rc);
            parent = base;
        }
        rc = iso_tree_add_dir_rec(iso.image, parent, QFile::encodeName(tree.folder).constData());
        if (rc < 0)
            return Failed("iso_tree_add_dir_rec", rc);
    }

    bool first = true;
    for (BootOptions* options : m_bootOptions) {
        QByteArray imagePath;
        rc = AddHiddenFile(iso.image, options->Image(), "boot-image-", &imagePath);
        if (rc < 0)
            return Failed("boot image", rc);
        ElToritoBootImage* boot = nullptr;
        if (first) {
            // The catalogue's name must be free too: a file of the same name makes it fail.
            QByteArray catalogPath = "/boot.catalog";
            IsoNode* taken = nullptr;
            for (int n = 0; iso_tree_path_to_node(iso.image, catalogPath.constData(), &taken) == 1; ++n)
                catalogPath = "/boot.catalog." + QByteArray::number(n);
            rc = iso_image_set_boot_image(iso.image, imagePath.constData(), ELTORITO_NO_EMUL, catalogPath.constData(),
                                          &boot);
            if (rc >= 0)
                iso_image_set_boot_catalog_hidden(iso.image, HiddenEverywhere);
        } else {
            rc = iso_image_add_boot_image(iso.image, imagePath.constData(), ELTORITO_NO_EMUL, 0, &boot);
        }
        if (rc < 0)
            return Failed("El Torito entry", rc);
        first = false;
        el_torito_set_boot_platform_id(boot, static_cast<uint8_t>(options->Platform()));
        const qsizetype sectors
            = std::min(MaxLoadSectors, (options->Image().size() + VirtualSector - 1) / VirtualSector);
        el_torito_set_load_size(boot, static_cast<short>(static_cast<unsigned short>(sectors)));
        if (options->Platform() == PlatformX86)
            el_torito_set_isolinux_options(boot, PatchBootInfoTable, 0);
    }

    rc = iso_write_opts_new(&iso.options, 0);
    if (rc < 0)
        return Failed("iso_write_opts_new", rc);
    // Level 3 carries files over 4 GiB as several extents; Joliet gives Windows readers
    // the long names UDF would, Rock Ridge gives them to everyone else.
    iso_write_opts_set_iso_level(iso.options, 3);
    iso_write_opts_set_rockridge(iso.options, 1);
    if (m_fileSystems & (FsiFileSystemJoliet | FsiFileSystemUDF)) {
        iso_write_opts_set_joliet(iso.options, 1);
        iso_write_opts_set_joliet_longer_paths(iso.options, 1);
        iso_write_opts_set_joliet_long_names(iso.options, 1);
    }
    burn_source* source = nullptr;
    rc = iso_image_create_burn_source(iso.image, iso.options, &source);
    if (rc < 0)
        return Failed("iso_image_create_burn_source", rc);
    auto* generator = reinterpret_cast<burn::burn_source*>(source);
    *resultStream = new IsoImageResult(source, generator->get_size(generator));
    return S_OK;
}

} // namespace winapi::imapi

#endif
