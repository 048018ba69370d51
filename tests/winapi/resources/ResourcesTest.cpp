#include "winapi/base/LastError.h"
#include "winapi/com/MemStream.h"
#include "winapi/resources/Resources.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr DWORD Sentinel = 0xDEADBEEF;

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What objcopy finds in the named section, or "<none>".
QByteArray DumpSection(const QString& image, const QString& section)
{
    QTemporaryDir scratch;
    const QString out = scratch.filePath("section");
    QProcess objcopy;
    objcopy.start("objcopy", { "--dump-section", section + "=" + out, image, scratch.filePath("copy") });
    objcopy.waitForFinished(30000);
    return objcopy.exitCode() == 0 ? Read(out) : QByteArray("<none>");
}

QString Output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A copy of a small system program, which the tests may rewrite and still run.
QString ProgramCopy(const QTemporaryDir& folder, const QString& name = QStringLiteral("true"))
{
    const QString copy = folder.filePath(name);
    EXPECT_TRUE(QFile::copy("/bin/true", copy));
    return copy;
}

bool Embed(const QString& image, WORD id, const QByteArray& bytes)
{
    const std::wstring path = image.toStdWString();
    HANDLE update = BeginUpdateResourceW(path.c_str(), FALSE);
    if (!update)
        return false;
    QByteArray data = bytes;
    if (!UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(id), 0, data.data(), DWORD(data.size()))) {
        EndUpdateResourceW(update, TRUE);
        return false;
    }
    return EndUpdateResourceW(update, FALSE) != FALSE;
}

} // namespace

TEST(ResourceUpdate, AddsAndReplacesSectionsLeavingTheProgramWhole)
{
    QTemporaryDir folder;
    const QString image = ProgramCopy(folder);
    const QFile::Permissions mode = QFile::permissions(image);
    const QString segments = Output("readelf", { "-lW", image });

    ASSERT_TRUE(Embed(image, 2, QByteArray(5000, 'p')));
    ASSERT_TRUE(Embed(image, 3, "boot"));
    EXPECT_EQ(DumpSection(image, ".rsrc.10.2"), QByteArray(5000, 'p'));
    EXPECT_EQ(DumpSection(image, ".rsrc.10.3"), "boot");

    SetLastError(Sentinel);
    ASSERT_TRUE(Embed(image, 2, "second package"));
    EXPECT_EQ(GetLastError(), Sentinel);
    EXPECT_EQ(DumpSection(image, ".rsrc.10.2"), "second package");
    EXPECT_EQ(DumpSection(image, ".rsrc.10.3"), "boot");
    EXPECT_EQ(Output("readelf", { "-lW", image }), segments);
    EXPECT_EQ(QFile::permissions(image), mode);
    EXPECT_EQ(QProcess::execute(image, {}), 0);
}

TEST(ResourceUpdate, DiscardingLeavesTheFileAlone)
{
    QTemporaryDir folder;
    const QString image = ProgramCopy(folder);
    const QByteArray before = Read(image);
    const std::wstring path = image.toStdWString();
    HANDLE update = BeginUpdateResourceW(path.c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    char data[] = "never written";
    ASSERT_TRUE(UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(2), 0, data, sizeof data));
    EXPECT_TRUE(EndUpdateResourceW(update, TRUE));
    EXPECT_EQ(Read(image), before);
    SetLastError(Sentinel);
    EXPECT_FALSE(EndUpdateResourceW(update, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ResourceUpdate, RefusesWhatIsNoImage)
{
    QTemporaryDir folder;
    const QString text = folder.filePath("text");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\necho not an image\n");
    file.close();

    // An image whose section-header table lies past its end.
    const QString broken = ProgramCopy(folder, "broken");
    QByteArray bytes = Read(broken);
    const quint64 beyond = quint64(bytes.size()) + 4096;
    bytes.replace(0x28, 8, QByteArray(reinterpret_cast<const char*>(&beyond), 8));
    QFile rewritten(broken);
    ASSERT_TRUE(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
    rewritten.write(bytes);
    rewritten.close();

    struct Case {
        QString path;
        DWORD error;
    };
    const Case cases[] = {
        { text, ERROR_BAD_EXE_FORMAT },
        { broken, ERROR_BAD_EXE_FORMAT },
        { folder.filePath("missing"), ERROR_FILE_NOT_FOUND },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const std::wstring path = c.path.toStdWString();
        SetLastError(Sentinel);
        EXPECT_EQ(BeginUpdateResourceW(path.c_str(), FALSE), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }

    const QString image = ProgramCopy(folder);
    const std::wstring path = image.toStdWString();
    SetLastError(Sentinel);
    EXPECT_EQ(BeginUpdateResourceW(path.c_str(), TRUE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
    HANDLE update = BeginUpdateResourceW(path.c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    char data[] = "x";
    SetLastError(Sentinel);
    EXPECT_FALSE(UpdateResourceW(update, L"NAMED", MAKEINTRESOURCEW(2), 0, data, 1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(2), 0, nullptr, 4));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(EndUpdateResourceW(update, TRUE));
}

TEST(ResourceLookup, ThisProgramCarriesNone)
{
    SetLastError(Sentinel);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(2), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    SetLastError(Sentinel);
    EXPECT_EQ(FindResourceW(reinterpret_cast<HMODULE>(0x1000), MAKEINTRESOURCEW(2), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    SetLastError(Sentinel);
    EXPECT_EQ(FindResourceW(nullptr, L"NAMED", RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(Sentinel);
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
}

TEST(MemoryStream, ReadsACopyAndSeeksWithinIt)
{
    BYTE bytes[] = { 1, 2, 3, 4, 5 };
    IStream* stream = SHCreateMemStream(bytes, sizeof bytes);
    ASSERT_NE(stream, nullptr);
    bytes[0] = 9;
    BYTE out[8] = {};
    ULONG read = 0;
    ASSERT_EQ(stream->Read(out, 3, &read), S_OK);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(out[0], 1);
    ASSERT_EQ(stream->Read(out, 8, &read), S_OK);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(out[1], 5);

    LARGE_INTEGER move {};
    move.QuadPart = -6;
    ULARGE_INTEGER position {};
    EXPECT_EQ(stream->Seek(move, STREAM_SEEK_END, &position), STG_E_INVALIDFUNCTION);
    move.QuadPart = -2;
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 3u);
    const BYTE more[] = { 7, 8, 9 };
    ULONG written = 0;
    ASSERT_EQ(stream->Write(more, 3, &written), S_OK);
    move.QuadPart = 0;
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_SET, &position), S_OK);
    ASSERT_EQ(stream->Read(out, 8, &read), S_OK);
    EXPECT_EQ(read, 6u);
    EXPECT_EQ(out[5], 9);

    IUnknown* unknown = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(stream->Release(), 0u);
}
