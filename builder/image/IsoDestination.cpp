#include "builder/image/IsoDestination.h"

#include "builder/image/Bcdedit.h"
#include "builder/image/BootFiles.h"
#include "builder/image/MediumArchitecture.h"
#include "builder/image/OptionTexts.h"
#include "builder/services/FileUtilities.h"
#include "builder/services/PartFile.h"
#include "builder/services/ResourceEmbedding.h"

#ifdef _WIN32
#include <imapi2fs.h>
#include <windows.h>
#else
#include "winapi/base/FormatMessage.h"
#include "winapi/imapi/Imapi2Fs.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <string>

namespace {

Q_LOGGING_CATEGORY(lcBuilderIsoDestination, "builder.destination.iso")

// The largest file ISO 9660 and UDF carry together; anything larger asks for UDF alone.
constexpr quint64 LargeFileLimit = 2147483647;
constexpr LONG IsoAndUdf = FsiFileSystemISO9660 | FsiFileSystemUDF;
constexpr LONG UdfOnly = FsiFileSystemUDF;
constexpr LONG UdfRevision = 0x102;
// Not 8192: the size the copy has always read in.
constexpr ULONG CopyChunk = 8092;
constexpr int MaxLabelLength = 11;

// One reference to a COM object, released when it goes.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef()
    {
        if (m_object)
            m_object->Release();
    }
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T** out() { return &m_object; }
    void** outVoid() { return reinterpret_cast<void**>(&m_object); }
    explicit operator bool() const { return m_object != nullptr; }
    // Takes over a reference handed out by a call.
    void reset(T* object)
    {
        if (m_object)
            m_object->Release();
        m_object = object;
    }

private:
    T* m_object = nullptr;
};

class Bstr {
public:
    explicit Bstr(const QString& text)
        : m_text(SysAllocString(text.toStdWString().c_str()))
    {
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(m_text); }
    operator BSTR() const { return m_text; }

private:
    BSTR m_text;
};

// The boot entries' array: destroyed (unlocked first) on every path.
struct BootArray {
    SAFEARRAY* array = nullptr;
    ~BootArray()
    {
        if (array)
            SafeArrayDestroy(array);
    }
};

// The system's text for the result, as the COM error object gives it.
QString hresultMessage(HRESULT hr)
{
    wchar_t text[512] {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(hr), 0, text, sizeof text / sizeof *text, nullptr);
    if (length == 0)
        return QStringLiteral("Unknown error 0x%1")
            .arg(QString::number(static_cast<quint32>(hr), 16).toUpper().rightJustified(8, QLatin1Char('0')));
    return QString::fromWCharArray(text, static_cast<int>(length));
}

ErrorStatus callFailed(const char* call, HRESULT hr)
{
    qCDebug(lcBuilderIsoDestination).noquote() << "Call failed:" << call << static_cast<qint32>(hr);
    return ErrorStatus(ErrorStatus::IsoCreateFailed, hresultMessage(hr));
}

QString validLabel(const QString& requested)
{
    const QString fallback = QString::fromLatin1(IsoDestination::DefaultVolumeLabel);
    if (requested.isEmpty())
        return fallback;
    static const QRegularExpression label(QStringLiteral("^([a-zA-Z0-9_]{1,11})$"));
    if (label.match(requested).hasMatch())
        return requested;
    if (requested.size() <= MaxLabelLength)
        qCDebug(lcBuilderIsoDestination)
            << "Provided label may only consist of letters A-Z, numbers 0-9, and underscores";
    else
        qCDebug(lcBuilderIsoDestination) << "Provided label may not exceed the maximum of" << MaxLabelLength
                                         << "characters";
    qCInfo(lcBuilderIsoDestination) << "Overriding invalid volume label with" << fallback;
    return fallback;
}

struct BootEntry {
    ResourceId resource;
    PlatformId platform;
    const char* platformCall;
    // The build setting that names the image the builder carries.
    const char* setting;
};

QList<BootEntry> bootEntries(::Architecture architecture)
{
    switch (architecture) {
    case ::Architecture::Amd64:
        return { { ResourceId::BiosBootSector, PlatformX86, "hr = bootOption->put_PlatformId(PlatformX86)",
                   "QM_BOOT_IMAGE_BIOS" },
                 { ResourceId::EfiBootImageX64, PlatformEFI, "hr = bootOption->put_PlatformId(PlatformEFI)",
                   "QM_BOOT_IMAGE_EFI_X64" } };
    case ::Architecture::Arm64:
        return { { ResourceId::EfiBootImageArm64, PlatformEFI, "hr = bootOption->put_PlatformId(PlatformEFI)",
                   "QM_BOOT_IMAGE_EFI_ARM64" } };
    case ::Architecture::None:
        break;
    }
    return {};
}

// The folder part of a Windows or native path; the path itself when it has none.
QString folderOf(const QString& path)
{
    const qsizetype last = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return last <= 0 ? path : path.left(last);
}

} // namespace

ErrorStatus IsoDestination::checkBootImages(::Architecture architecture)
{
    for (const BootEntry& entry : bootEntries(architecture)) {
        if (loadResource(entry.resource).size == 0)
            return ErrorStatus(ErrorStatus::BootImageMissing,
                               QCoreApplication::translate("QObject", "%1 (the build setting %2 names its image)")
                                   .arg(architectureToText(architecture), QLatin1String(entry.setting)));
    }
    return ErrorStatus();
}

ErrorStatus IsoDestination::save(const WorkingImage& image, const QString& destination)
{
    qCDebug(lcBuilderIsoDestination) << "Starting ISO creation for" << destination;
    const QString contentDir = image.workingDirectory + QStringLiteral("/media");

    // The medium starts the image it carries: its boot entries follow the image's own
    // architecture, whatever the build asked for.
    ::Architecture architecture = ::Architecture::None;
    if (const ErrorStatus checked = checkMediumArchitecture(image, contentDir, architecture);
        checked.code != ErrorStatus::Success) {
        qCDebug(lcBuilderIsoDestination).noquote() << checked.detail;
        return checked;
    }
    const QString volumeLabel = validLabel(image.volumeLabel);
    if (!QFileInfo::exists(nativeFilePath(contentDir + QStringLiteral("/bootmgr.efi")))) {
        qCDebug(lcBuilderIsoDestination) << "Boot files not found in content directory, copying boot files";
        const ErrorStatus copied = copyBootFiles(contentDir);
        if (copied.code != ErrorStatus::Success)
            return ErrorStatus(ErrorStatus::BootloadersUnavailable, copied.detail);
        qCDebug(lcBuilderIsoDestination) << "Boot files copied successfully";
    }

    const QString bcd = contentDir + QStringLiteral("/EFI/Microsoft/Boot/BCD");
    if (QFileInfo::exists(nativeFilePath(bcd))) {
        QString output;
        if (!runBcdedit({ QStringLiteral("/store"), QDir(contentDir).filePath(QStringLiteral("EFI/Microsoft/Boot/BCD")),
                          QStringLiteral("/set"), QStringLiteral("{globalsettings}"), QStringLiteral("highestmode"),
                          QStringLiteral("on") },
                        output))
            qCDebug(lcBuilderIsoDestination) << "Failed to set 'highestmode' to 'on' in the EFI's BCD globalsettings";
    }

    LONG fileSystems = IsoAndUdf;
    if (containsLargeFile(contentDir, LargeFileLimit, true)) {
        qCInfo(lcBuilderIsoDestination) << "ISO Destination - large files present, forcing UDF only mode";
        fileSystems = UdfOnly;
    }

    ComRef<IFileSystemImage2> filesystem;
    HRESULT hr
        = CoCreateInstance(CLSID_MsftFileSystemImage, nullptr, CLSCTX_ALL, IID_IFileSystemImage2, filesystem.outVoid());
    if (FAILED(hr))
        return callFailed("hr = filesystem.CoCreateInstance(CLSID_MsftFileSystemImage)", hr);
    hr = filesystem->put_FileSystemsToCreate(static_cast<FsiFileSystems>(fileSystems));
    if (FAILED(hr))
        return callFailed("hr = filesystem->put_FileSystemsToCreate(fileSystems)", hr);
    hr = filesystem->put_UDFRevision(UdfRevision);
    if (FAILED(hr))
        return callFailed("hr = filesystem->put_UDFRevision(0x102)", hr);
    {
        const Bstr name(QString::fromLocal8Bit(volumeLabel.toLocal8Bit()));
        hr = filesystem->put_VolumeName(name);
    }
    if (FAILED(hr))
        return callFailed("hr = filesystem->put_VolumeName(CComBSTR(volumeLabel.toLocal8Bit().constData()))", hr);
    hr = filesystem->put_FreeMediaBlocks(0);
    if (FAILED(hr))
        return callFailed("hr = filesystem->put_FreeMediaBlocks(0)", hr);

    QList<IBootOptions*> options; // one reference each, handed to the array below
    const auto releaseOptions = [&options] {
        for (IBootOptions* option : options)
            option->Release();
        options.clear();
    };
    for (const BootEntry& entry : bootEntries(architecture)) {
        ComRef<IStream> stream;
        stream.reset(resourceStream(entry.resource));
        if (!stream)
            continue;
        ComRef<IBootOptions> bootOption;
        hr = CoCreateInstance(CLSID_BootOptions, nullptr, CLSCTX_ALL, IID_IBootOptions, bootOption.outVoid());
        const char* failedCall = "hr = bootOption.CoCreateInstance(CLSID_BootOptions)";
        if (SUCCEEDED(hr)) {
            hr = bootOption->AssignBootImage(stream.get());
            failedCall = "hr = bootOption->AssignBootImage(stream)";
        }
        if (SUCCEEDED(hr)) {
            hr = bootOption->put_Emulation(EmulationNone);
            failedCall = "hr = bootOption->put_Emulation(EmulationNone)";
        }
        if (SUCCEEDED(hr)) {
            hr = bootOption->put_PlatformId(entry.platform);
            failedCall = entry.platformCall;
        }
        if (FAILED(hr)) {
            releaseOptions();
            return callFailed(failedCall, hr);
        }
        bootOption->AddRef();
        options.append(bootOption.get());
    }
    BootArray bootOptions;
    if (!options.isEmpty()) {
        bootOptions.array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(options.size()));
        void* data = nullptr;
        if (!bootOptions.array || FAILED(SafeArrayAccessData(bootOptions.array, &data))) {
            releaseOptions();
            return callFailed("hr = filesystem->put_BootImageOptionsArray(bootOptions)", E_OUTOFMEMORY);
        }
        auto* values = static_cast<VARIANT*>(data);
        for (qsizetype i = 0; i < options.size(); ++i) {
            values[i].vt = VT_DISPATCH;
            values[i].pdispVal = options.at(i);
        }
        options.clear(); // the array holds them now
        SafeArrayUnaccessData(bootOptions.array);
    }
    hr = filesystem->put_BootImageOptionsArray(bootOptions.array);
    if (FAILED(hr))
        return callFailed("hr = filesystem->put_BootImageOptionsArray(bootOptions)", hr);

    ComRef<IFsiDirectoryItem> rootItem;
    hr = filesystem->get_Root(rootItem.out());
    if (FAILED(hr))
        return callFailed("hr = filesystem->get_Root(&rootItem)", hr);
    {
        const Bstr tree(QDir::toNativeSeparators(contentDir));
        hr = rootItem->AddTree(tree, VARIANT_FALSE);
    }
    if (FAILED(hr))
        return callFailed("hr = rootItem->AddTree(CComBSTR(qUtf16Printable(contentDir)), VARIANT_FALSE)", hr);
    ComRef<IFileSystemImageResult> result;
    hr = filesystem->CreateResultImage(result.out());
    if (FAILED(hr))
        return callFailed("hr = filesystem->CreateResultImage(&result)", hr);
    ComRef<IStream> stream;
    hr = result->get_ImageStream(stream.out());
    if (FAILED(hr))
        return callFailed("hr = result->get_ImageStream(&stream)", hr);

    const QString longFile = toLongPath(destination);
    const QString folder = folderOf(longFile);
    if (!QDir().mkpath(nativeFilePath(folder))) {
        const QString shown = folder.startsWith(QStringLiteral("\\\\?\\")) ? folder.mid(4) : folder;
        return ErrorStatus(ErrorStatus::DirectoryCreateFailed, shown);
    }
    qCDebug(lcBuilderIsoDestination) << "Writing ISO image to" << longFile;
    // Beside the destination until complete: a failure leaves no partial image, and an
    // older one stays as it was. The part file is the run's, so that a second signal,
    // which ends the run at once, removes it too.
    const QString target = nativeFilePath(longFile);
    PartFile file(target);
    if (!file.open())
        return ErrorStatus(ErrorStatus::FileOpenFailed, destination);

    std::string buffer(CopyChunk, '\0');
    for (;;) {
        ULONG read = 0;
        hr = stream->Read(buffer.data(), CopyChunk, &read);
        if (FAILED(hr)) {
            qCDebug(lcBuilderIsoDestination) << "ISO image stream read failed:" << static_cast<qint32>(hr);
            return ErrorStatus(ErrorStatus::IsoCreateFailed, hresultMessage(hr));
        }
        if (read == 0)
            break;
        if (!file.write(buffer.data(), read)) {
            qCDebug(lcBuilderIsoDestination) << "ISO image write failed:" << file.errorString();
            return ErrorStatus(ErrorStatus::IsoCreateFailed, file.errorString());
        }
    }
    if (!file.commit()) {
        qCDebug(lcBuilderIsoDestination) << "ISO image write failed:" << file.errorString();
        return ErrorStatus(ErrorStatus::IsoCreateFailed, file.errorString());
    }
    qCDebug(lcBuilderIsoDestination) << "ISO image written successfully:" << QFileInfo(nativeFilePath(longFile)).size()
                                     << "bytes";
    return ErrorStatus();
}
