/*
 * Builds disc images through the IMAPI file system COM interfaces and reads them back as streams.
 * The fixture starts COM and creates the image object; a test then adds boot entries and a folder
 * tree, asks for a result image and reads its stream. The object graph is reference counted, so
 * the helpers settle who releases what, and everything must be released before COM is shut down.
 * Other tests check which settings are refused and that a stream can be dropped half read.
 */
#include "winapi/imapi/Imapi2Fs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// Owns one COM reference and releases it when it goes out of scope. Copying one would release the
// same reference twice, as the implicit copy takes no reference of its own.
template <class T>
struct Ref {
    T* p = nullptr;
    ~Ref()
    {
        if (p)
            p->Release();
    }
    T* operator->() const { return p; }
    // The callee writes straight over p, so this is for a Ref that is still empty; a pointer
    // already held would be lost without a release.
    void** out() { return reinterpret_cast<void**>(&p); }
};

// Frees its string at the end of its life. Used as a temporary in an argument list, it lives until
// the whole call has returned, so b stays valid for the callee.
struct Bstr {
    explicit Bstr(const QString& text)
        : b(SysAllocString(text.toStdWString().c_str()))
    {
    }
    ~Bstr() { SysFreeString(b); }
    BSTR b;
};

class FileSystemImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // COM must be running on this thread before any object can be created.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(CoCreateInstance(CLSID_MsftFileSystemImage, nullptr, CLSCTX_ALL, IID_IFileSystemImage2, image.out()),
                  S_OK);
    }
    void TearDown() override
    {
        // The image has to be released before CoUninitialize, but the fixture's members are
        // destroyed only after TearDown. It is therefore released by hand, and p is cleared so
        // that ~Ref does not release it again.
        if (image.p) {
            image.p->Release();
            image.p = nullptr;
        }
        CoUninitialize();
    }

    // Returns a boot options object with one reference, which passes to the caller. The stream is
    // released here, right after it is assigned, so the options must hold on to whatever they need
    // from it.
    IBootOptions* BootOptions(const QByteArray& bytes)
    {
        IBootOptions* options = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_BootOptions, nullptr, CLSCTX_ALL, IID_IBootOptions,
                                   reinterpret_cast<void**>(&options)),
                  S_OK);
        IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.constData()), UINT(bytes.size()));
        EXPECT_EQ(options->AssignBootImage(stream), S_OK);
        stream->Release();
        return options;
    }

    Ref<IFileSystemImage2> image;
};

} // namespace

// A plain TEST without the fixture, so nothing has called CoInitializeEx for it.
TEST(FileSystemImageClass, NeedsComOnTheThread)
{
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_MsftFileSystemImage, nullptr, CLSCTX_ALL, IID_IFileSystemImage2, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
}

TEST_F(FileSystemImage, SettingsRefusedAsTheCallersRelyOn)
{
    // The value is a set of flags: 5 combines ISO 9660 (1) and UDF (4) and is accepted, while 8
    // lies outside the known flags and an empty set is refused.
    EXPECT_EQ(image->put_FileSystemsToCreate(FsiFileSystemNone), E_INVALIDARG);
    EXPECT_EQ(image->put_FileSystemsToCreate(static_cast<FsiFileSystems>(8)), E_INVALIDARG);
    EXPECT_EQ(image->put_FileSystemsToCreate(static_cast<FsiFileSystems>(5)), S_OK);
    FsiFileSystems systems = FsiFileSystemNone;
    EXPECT_EQ(image->get_FileSystemsToCreate(&systems), S_OK);
    EXPECT_EQ(systems, 5);
    EXPECT_EQ(image->put_UDFRevision(0x102), S_OK);
    EXPECT_EQ(image->put_UDFRevision(0x103), E_INVALIDARG);
    EXPECT_EQ(image->put_FreeMediaBlocks(0), S_OK);
    EXPECT_EQ(image->put_FreeMediaBlocks(1000), E_NOTIMPL);
    // 32 characters is the longest name accepted; one more is refused.
    EXPECT_EQ(image->put_VolumeName(Bstr(QString(32, 'A')).b), S_OK);
    EXPECT_EQ(image->put_VolumeName(Bstr(QString(33, 'A')).b), E_INVALIDARG);

    Ref<IFsiDirectoryItem> root;
    ASSERT_EQ(image->get_Root(reinterpret_cast<IFsiDirectoryItem**>(root.out())), S_OK);
    // 0x80070003 is the Win32 error "path not found" (3) wrapped as an HRESULT.
    EXPECT_EQ(root->AddTree(Bstr("/nonexistent/folder").b, VARIANT_FALSE), static_cast<HRESULT>(0x80070003));

    Ref<IBootOptions> options;
    ASSERT_EQ(CoCreateInstance(CLSID_BootOptions, nullptr, CLSCTX_ALL, IID_IBootOptions, options.out()), S_OK);
    EXPECT_EQ(options->put_Emulation(EmulationNone), S_OK);
    EXPECT_EQ(options->put_Emulation(Emulation144MFloppy), E_NOTIMPL);
    EXPECT_EQ(options->put_PlatformId(static_cast<PlatformId>(7)), E_INVALIDARG);
    EXPECT_EQ(options->AssignBootImage(nullptr), E_POINTER);

    // An entry without an image, and an array of another kind, are refused.
    SAFEARRAY* entries = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(entries, &data), S_OK);
    static_cast<VARIANT*>(data)[0].vt = VT_DISPATCH;
    static_cast<VARIANT*>(data)[0].pdispVal = options.p;
    // Destroying the array clears its VARIANTs and releases the object in them. The extra
    // reference makes up for that, as the Ref above releases its own later.
    options.p->AddRef();
    SafeArrayUnaccessData(entries);
    EXPECT_EQ(image->put_BootImageOptionsArray(entries), E_INVALIDARG);
    SafeArrayDestroy(entries);
    SAFEARRAY* numbers = SafeArrayCreateVector(VT_I4, 0, 1);
    EXPECT_EQ(image->put_BootImageOptionsArray(numbers), E_INVALIDARG);
    SafeArrayDestroy(numbers);
    // A null array is accepted and not treated as an error, unlike the null stream above.
    EXPECT_EQ(image->put_BootImageOptionsArray(nullptr), S_OK);
}

// The stream hands out the whole image whatever the reader's chunk size, then 0 bytes,
// and stays where it is.
TEST_F(FileSystemImage, StreamHoldsTheWholeImageInAnyChunks)
{
    QTemporaryDir folder;
    // Spreads 30 files over three folders, with sizes from 17 to 29017 bytes. Each QFile closes at
    // the end of its round, so the data is on disk before the tree is added.
    for (int i = 0; i < 30; ++i) {
        QFile file(folder.filePath(QString("d%1/f%2.bin").arg(i % 3).arg(i)));
        QDir().mkpath(QFileInfo(file).path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000 * i + 17, char('a' + i % 26)));
    }
    SAFEARRAY* entries = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(entries, &data), S_OK);
    const PlatformId platforms[] = { PlatformX86, PlatformEFI };
    for (int i = 0; i < 2; ++i) {
        // The boot images are 3000 and 5048 bytes, neither of them a whole number of 2048-byte
        // sectors.
        IBootOptions* options = BootOptions(QByteArray(3000 + i * 2048, 'b'));
        EXPECT_EQ(options->put_PlatformId(platforms[i]), S_OK);
        static_cast<VARIANT*>(data)[i].vt = VT_DISPATCH;
        // The reference from BootOptions moves into the array, so there is no AddRef here;
        // SafeArrayDestroy gives it back once the image has taken the entries.
        static_cast<VARIANT*>(data)[i].pdispVal = options;
    }
    SafeArrayUnaccessData(entries);
    ASSERT_EQ(image->put_BootImageOptionsArray(entries), S_OK);
    SafeArrayDestroy(entries);
    Ref<IFsiDirectoryItem> root;
    ASSERT_EQ(image->get_Root(reinterpret_cast<IFsiDirectoryItem**>(root.out())), S_OK);
    ASSERT_EQ(root->AddTree(Bstr(folder.path()).b, VARIANT_FALSE), S_OK);

    QList<QByteArray> images;
    // 8092 and 777 do not divide into 2048-byte blocks, so reads end in the middle of one; 2048
    // matches a block exactly, and 1 MiB asks for many at once. Each round makes a new result, as
    // a stream can be read through just once.
    for (ULONG chunk : { 8092u, 1u << 20, 2048u, 777u }) {
        Ref<IFileSystemImageResult> result;
        ASSERT_EQ(image->CreateResultImage(reinterpret_cast<IFileSystemImageResult**>(result.out())), S_OK);
        LONG blocks = 0;
        ASSERT_EQ(result->get_TotalBlocks(&blocks), S_OK);
        Ref<IStream> stream;
        ASSERT_EQ(result->get_ImageStream(reinterpret_cast<IStream**>(stream.out())), S_OK);
        QByteArray all;
        std::string buffer(chunk, '\0');
        for (;;) {
            // Starts as a nonsense count, so Read must really store 0 at the end. The end is told
            // by that 0 alone, for the call still returns S_OK.
            ULONG read = 12345;
            ASSERT_EQ(stream->Read(buffer.data(), chunk, &read), S_OK);
            if (read == 0)
                break;
            all.append(buffer.data(), read);
        }
        EXPECT_EQ(all.size(), qsizetype(blocks) * 2048) << chunk;
        ULARGE_INTEGER position {};
        LARGE_INTEGER stay {};
        // A move of 0 from the current position is how a caller asks where the stream stands; it
        // is allowed although going back to the start is refused.
        EXPECT_EQ(stream->Seek(stay, STREAM_SEEK_CUR, &position), S_OK);
        EXPECT_EQ(position.QuadPart, ULONGLONG(all.size()));
        LARGE_INTEGER back {};
        EXPECT_EQ(stream->Seek(back, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
        EXPECT_EQ(stream->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
        // The primary volume descriptor, without the root directory record's recording time
        // (seven bytes at 174), which moves on when a second passes between two images.
        images.append(all.mid(32768, 2048).replace(174, 7, QByteArray(7, '\0')));
    }
    // The same tree gives the same volume each time (but for its times).
    for (const QByteArray& descriptor : images)
        EXPECT_EQ(descriptor.mid(0, 813), images.first().mid(0, 813));
}

// A stream given up before its end stops the generator and frees it.
TEST_F(FileSystemImage, StreamReleasedPartWay)
{
    QTemporaryDir folder;
    QFile file(folder.filePath("big.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 8 MiB against a read of 4096 bytes leaves nearly the whole image unread when the stream is
    // released.
    file.write(QByteArray(8 << 20, 'z'));
    file.close();
    Ref<IFsiDirectoryItem> root;
    ASSERT_EQ(image->get_Root(reinterpret_cast<IFsiDirectoryItem**>(root.out())), S_OK);
    // VARIANT_TRUE puts the folder itself into the image, where the other tests add just what is
    // in it.
    ASSERT_EQ(root->AddTree(Bstr(folder.path()).b, VARIANT_TRUE), S_OK);
    Ref<IFileSystemImageResult> result;
    ASSERT_EQ(image->CreateResultImage(reinterpret_cast<IFileSystemImageResult**>(result.out())), S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(result->get_ImageStream(&stream), S_OK);
    char buffer[4096];
    ULONG read = 0;
    EXPECT_EQ(stream->Read(buffer, sizeof buffer, &read), S_OK);
    EXPECT_EQ(read, sizeof buffer);
    // The stream goes first, while the result, the root and the image are still held; the Refs let
    // go at the end of the test.
    stream->Release();
}
