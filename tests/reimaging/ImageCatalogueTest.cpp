#include "reimaging/ImageCatalogue.h"

#include "reimaging/Logging.h"

#include "support/TestMachine.h"
#include "support/WimImages.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using tov::imaging::ImageInfo;
using tov::imaging::Result;
namespace Code = tov::imaging::ResultCode;

namespace {

class ImageCatalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Folder()));
        WimImages::WriteFile(scratch.filePath("tree/Windows/explorer.exe"), 4096);
    }

    QString Folder() const { return machine.Path("drives/D/img"); }

    // A WIM of the small tree in D:\img with the given properties of image 1.
    void MakeWim(const QString& name, const QStringList& properties)
    {
        ASSERT_TRUE(WimImages::Capture(scratch.filePath("tree"), Folder() + "/" + name, "Windows 11 Pro"));
        if (!properties.isEmpty()) {
            ASSERT_TRUE(WimImages::SetProperties(Folder() + "/" + name, 1, properties));
        }
    }

    void Descriptor(const QString& name, const QByteArray& text) const
    {
        ASSERT_TRUE(machine.WriteFile("drives/D/img/" + name, text));
    }

    TestMachine machine;
    QTemporaryDir scratch;
};

std::list<ImageInfo> List(const std::string& folder, Result* result = nullptr)
{
    std::list<ImageInfo> images;
    const Result listed = tov::imaging::list_images(folder, images);
    if (result) {
        *result = listed;
    }
    return images;
}

} // namespace

TEST(ImageCatalogueReaders, XmlElements)
{
    struct Row {
        const char* text;
        const char* element;
        const char* value;
    };
    const Row rows[] = {
        { "<A><INDEX>2</INDEX></A>", "INDEX", "2" },
        { "<INDEX> 2 \r\n</INDEX><INDEX>3</INDEX>", "INDEX", " 2 \r\n" },
        { "<INDEX name=\"x\">3</INDEX>", "INDEX", "" },
        { "<index>3</index>", "INDEX", "" },
        { "<INDEX>3", "INDEX", "" },
        { "</INDEX><INDEX>4</INDEX>", "INDEX", "4" },
        { "<NAME>a &amp; b</NAME>", "NAME", "a &amp; b" },
        { "<IMAGEFILE></IMAGEFILE>", "IMAGEFILE", "" },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(tov::imaging::read_xml_element(row.text, row.element), row.value) << row.text;
    }

    const std::pair<const char*, const char*> architectures[] = {
        { "0", "x86" },    { "5", "ARM" },    { "6", "IA64" },     { "9", "x64" },
        { "12", "ARM64" }, { "", "Unknown" }, { " 9", "Unknown" }, { "7", "Unknown" },
    };
    for (const auto& [number, name] : architectures) {
        EXPECT_EQ(tov::imaging::architecture_name(number), name) << number;
    }

    const std::pair<const char*, std::optional<int>> numbers[] = {
        { "2", 2 },
        { "  -7x", -7 },
        { "+3", 3 },
        { "x", std::nullopt },
        { "", std::nullopt },
        { "- 1", std::nullopt },
        { "2147483647", 2147483647 },
        { "2147483648", std::nullopt },
        { "-2147483648", -2147483647 - 1 },
        { "99999999999999999999", std::nullopt },
    };
    for (const auto& [text, value] : numbers) {
        EXPECT_EQ(tov::imaging::read_decimal(text), value) << text;
    }
}

TEST_F(ImageCatalogue, WimInformation)
{
    struct Row {
        const char* name;
        QStringList properties;
        const char* editionId;
    };
    const Row rows[] = {
        { "11p.wim", { "WINDOWS/VERSION/BUILD=22631", "FLAGS=Professional", "WINDOWS/ARCH=9" }, "11P" },
        { "11h.wim", { "WINDOWS/VERSION/BUILD=22631", "FLAGS=Core", "WINDOWS/ARCH=9" }, "11H" },
        { "10p.wim", { "WINDOWS/VERSION/BUILD=19045", "WINDOWS/EDITIONID=Professional", "WINDOWS/ARCH=9" }, "10P" },
        { "nobuild.wim", { "FLAGS=Professional", "WINDOWS/ARCH=9" }, "kept" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MakeWim(row.name, row.properties + QStringList { "DESCRIPTION=Windows 11 & more" });
        const QString xml = WimImages::InformationXml(Folder() + "/" + row.name);
        EXPECT_TRUE(xml.contains("<ARCH>9</ARCH>")) << xml.toStdString();

        ImageInfo info;
        info.editionId = "kept";
        info.index = 5;
        EXPECT_EQ(tov::imaging::get_wim_image_info(std::string("D:\\img\\") + row.name, info), Result {});
        EXPECT_EQ(info.imageFile, row.name);
        EXPECT_EQ(info.index, 1);
        EXPECT_EQ(info.name, "Windows 11 Pro");
        // Texts of the WIM's XML stay as they are written there.
        EXPECT_EQ(info.description, "Windows 11 &amp; more");
        EXPECT_EQ(info.arch, "x64");
        EXPECT_EQ(info.editionId, row.editionId);
    }

    ImageInfo info;
    EXPECT_EQ(tov::imaging::get_wim_image_info("D:\\img\\missing.wim", info).detail,
              "Failed to open WIM file for reading");
    machine.SetDescription(QJsonObject { { "libraries", QJsonObject { { "wimgapi", false } } } });
    EXPECT_EQ(tov::imaging::get_wim_image_info("D:\\img\\11p.wim", info),
              (Result { Code::WimApiError, "Failed to get image info: Failed to load DLL: wimgapi.dll", {} }));
}

TEST_F(ImageCatalogue, Listing)
{
    MakeWim("win11.wim", { "WINDOWS/VERSION/BUILD=22631", "FLAGS=Professional", "DESCRIPTION=From the WIM" });
    Descriptor("a-folder-part.xml",
               "<IMAGE><IMAGEFILE>images\\win11.wim</IMAGEFILE><NAME>A</NAME>"
               "<DESCRIPTION>Mine</DESCRIPTION><EDITIONID>Pro</EDITIONID></IMAGE>");
    Descriptor("b-rewritten.xml",
               "<IMAGE>\n<IMAGEFILE>win11.wim</IMAGEFILE>\n<INDEX>2</INDEX>\n<NAME>B</NAME>\n"
               "<ARCH>x64</ARCH>\n<EDITIONID>Custom</EDITIONID>\n</IMAGE>\n");
    Descriptor("c-attribute.xml",
               "<IMAGEFILE>win11.wim</IMAGEFILE><INDEX name=\"n\">3</INDEX><NAME>C</NAME>"
               "<DESCRIPTION>d</DESCRIPTION><EDITIONID>e</EDITIONID>");
    Descriptor("d-bad-index.xml", "<IMAGEFILE>win11.wim</IMAGEFILE><INDEX>x</INDEX><NAME>D</NAME>");
    Descriptor("e-missing-wim.xml", "<IMAGEFILE>gone.wim</IMAGEFILE><NAME>E</NAME>");
    Descriptor("f-no-file.xml", "<IMAGEFILE>images\\</IMAGEFILE><NAME>F</NAME>");
    Descriptor("g-empty-file.xml", "<IMAGEFILE></IMAGEFILE><NAME>G</NAME>");
    Descriptor("h-dots.xml", "<IMAGEFILE>..</IMAGEFILE><NAME>H</NAME>");
    Descriptor("i-none.xml", "<NAME>I</NAME>");
    // A drive where the file name should be names no file of the folder, however it exists.
    QDir().mkpath(machine.Path("drives/C"));
    Descriptor("l-drive.xml", "<IMAGEFILE>D:C:</IMAGEFILE><NAME>L</NAME>");
    Descriptor("image.XML", "<IMAGEFILE>win11.wim</IMAGEFILE><NAME>J</NAME>");
    QDir().mkpath(Folder() + "/k-folder.xml");

    std::vector<std::string> warnings;
    tov::imaging::set_log_callback([&](tov::imaging::LogLevel level, const std::string& text) {
        if (level == tov::imaging::LogLevel::Warning) {
            warnings.push_back(text);
        }
    });
    Result result;
    std::list<ImageInfo> images = List("D:\\img", &result);
    tov::imaging::set_log_callback({});
    EXPECT_EQ(result, Result {});
    images.sort([](const ImageInfo& a, const ImageInfo& b) {
        return a.name < b.name;
    });

    const std::string wim = "D:\\img\\win11.wim";
    const std::list<ImageInfo> expected {
        { wim, "A", "Mine", "", "Pro", 1 },
        { wim, "B", "From the WIM", "x64", "Custom", 2 },
        { wim, "C", "d", "", "e", 1 },
    };
    EXPECT_EQ(images, expected);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "Skipping image descriptor D:\\img\\d-bad-index.xml: INDEX is not a number: x"),
              warnings.end());

    // The completed descriptor names the WIM by its full path, in the eight lines.
    EXPECT_EQ(machine.ReadFile("drives/D/img/b-rewritten.xml"),
              QByteArray("<IMAGE>\r\n"
                         "    <IMAGEFILE>D:\\img\\win11.wim</IMAGEFILE>\r\n"
                         "    <INDEX>2</INDEX>\r\n"
                         "    <NAME>B</NAME>\r\n"
                         "    <ARCH>x64</ARCH>\r\n"
                         "    <DESCRIPTION>From the WIM</DESCRIPTION>\r\n"
                         "    <EDITIONID>Custom</EDITIONID>\r\n"
                         "</IMAGE>\r\n"));
    // Complete descriptors are not rewritten.
    EXPECT_TRUE(machine.ReadFile("drives/D/img/c-attribute.xml").startsWith("<IMAGEFILE>win11.wim"));
    // A second listing, unlogged, reads the rewritten descriptor the same way and formats no
    // line for the descriptors it skips.
    const std::uint64_t textsBefore = tov::imaging::log_texts_built();
    std::list<ImageInfo> again = List("D:\\img");
    EXPECT_EQ(tov::imaging::log_texts_built(), textsBefore);
    again.sort([](const ImageInfo& a, const ImageInfo& b) {
        return a.name < b.name;
    });
    EXPECT_EQ(again, expected);
}

// A descriptor chooses what is written onto a disk: one others may write, or another
// user's, is skipped with why, and the operator's own beside it is listed.
TEST_F(ImageCatalogue, DescriptorsOthersMayWriteAreSkippedWithWhy)
{
    MakeWim("win11.wim", {});
    const QByteArray text = "<IMAGEFILE>win11.wim</IMAGEFILE><NAME>%</NAME><DESCRIPTION>d</DESCRIPTION>"
                            "<EDITIONID>e</EDITIONID>";
    struct Case {
        const char* file;
        const char* name;
        const char* why; // null: listed
    };
    std::vector<Case> cases { { "own.xml", "Own", nullptr },
                              { "shared.xml", "Shared", "the file may be written by other users" } };
    if (::geteuid() == 0)
        cases.push_back({ "foreign.xml", "Foreign", "the file belongs to another user" });
    for (const Case& c : cases) {
        const QString file = QString::fromLatin1(c.file);
        Descriptor(file, QByteArray(text).replace("%", c.name));
        const QByteArray path = QFile::encodeName(Folder() + "/" + file);
        if (file == "shared.xml") {
            ASSERT_EQ(::chmod(path.constData(), 0666), 0);
        }
        if (file == "foreign.xml") {
            ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
        }
    }
    std::vector<std::string> warnings;
    tov::imaging::set_log_callback([&](tov::imaging::LogLevel level, const std::string& text) {
        if (level == tov::imaging::LogLevel::Warning) {
            warnings.push_back(text);
        }
    });
    const std::list<ImageInfo> images = List("D:\\img");
    tov::imaging::set_log_callback({});
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images.front().name, "Own");
    for (const Case& c : cases) {
        if (!c.why)
            continue;
        SCOPED_TRACE(c.file);
        const std::string warning = std::string("Skipping image descriptor D:\\img\\") + c.file + ": " + c.why;
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), warning), warnings.end());
    }
}

TEST_F(ImageCatalogue, FolderFailures)
{
    Result result;
    List("D:\\missing", &result);
    EXPECT_EQ(result, (Result { Code::FileSystemError, "Directory does not exist", "D:\\missing" }));
    machine.WriteFile("drives/D/file", "x");
    List("D:\\file", &result);
    EXPECT_EQ(result, (Result { Code::FileSystemError, "Path is not a directory", "D:\\file" }));

    EXPECT_EQ(tov::imaging::write_image_descriptor("D:\\img", ImageInfo {}),
              (Result { Code::FileSystemError, "Failed to create XML file", "D:\\img" }));
}
