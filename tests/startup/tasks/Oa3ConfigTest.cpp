#include "startup/core/WindowsInfo.h"
#include "startup/tasks/Oa3Config.h"

#include "support/LogCapture.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

Oa3Config ordinaryConfig()
{
    Oa3Config config;
    config.coaType = QStringLiteral("11P");
    config.serverIpAddress = QStringLiteral("10.20.30.40");
    config.businessId = QStringLiteral("4711");
    config.assembledBinaryFile = QStringLiteral("/work/A1.bin");
    config.reportedXmlFile = QStringLiteral("/work/A1.xml");
    config.inputKeyXmlFile = QStringLiteral("/work/Output");
    return config;
}

TEST(Oa3ConfigTest, CoaTypesMapToPartNumbers)
{
    const std::vector<std::pair<QString, QString>> cases = {
        { "10H", "WV2-00047" },
        { "11H", "WV2-00048" },
        { "10P", "QLF-00621" },
        { "11P", "QLF-00624" },
        { "10CIT", "QLF-00623" },
        { "11CIT", "QLF-00626" },
        { "CIT", "QLF-00626" },
        { "1H", "WV2-00048" },
        { "11h", "" },
        { "11", "" },
        { "", "" },
    };
    for (const auto& [coaType, partNumber] : cases)
        EXPECT_EQ(Oa3Config::coaTypeToPartNumber(coaType), partNumber) << coaType.toStdString();
}

TEST(Oa3ConfigTest, WindowsEditionGivesCoaType)
{
    struct Case {
        QString major;
        bool pro;
        bool citizenship;
        QString coaType;
    };
    const std::vector<Case> cases = {
        { "10", false, false, "10H" }, { "11", false, true, "11H" },  { "11", true, false, "11P" },
        { "11", true, true, "11CIT" }, { "10", true, true, "10CIT" },
    };
    for (const Case& c : cases) {
        WindowsInfo windows;
        windows.majorVersion = c.major;
        windows.isPro = c.pro;
        windows.useCitizenshipLicense = c.citizenship;
        EXPECT_EQ(windows.getCoaType(), c.coaType) << c.major.toStdString() << c.pro << c.citizenship;
    }
    EXPECT_EQ(WindowsInfo().getCoaType(), "10H");
}

TEST(Oa3ConfigTest, BothFormsAreTheToolsTextByteForByte)
{
    const Oa3Config config = ordinaryConfig();
    EXPECT_EQ(
        config.toXml(true).toStdString(),
        "<?xml version=\"1.0\"?>\n"
        "<OA3 xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "    <ServerBased>\n"
        "        <KeyProviderServerLocation>\n"
        "            <IPAddress>10.20.30.40</IPAddress>\n"
        "            <ProtocolSequence>ncacn_ip_tcp</ProtocolSequence>\n"
        "            <EndPoint>9011</EndPoint>\n"
        "            <Options xsi:nil=\"true\" />\n"
        "        </KeyProviderServerLocation>\n"
        "        <Parameters>\n"
        "            <Parameter name=\"LicensablePartNumber\" value=\"QLF-00624\" />\n"
        "            <BusinessID>4711</BusinessID>\n"
        "            <OEMOptionalInfo />\n"
        "        </Parameters>\n"
        "    </ServerBased>\n"
        "    <OutputData>\n"
        "        <AssembledBinaryFile>/work/A1.bin</AssembledBinaryFile>\n"
        "        <ReportedXMLFile>/work/A1.xml</ReportedXMLFile>\n"
        "    </OutputData>\n"
        "</OA3> \n");
    EXPECT_EQ(
        config.toXml(false).toStdString(),
        "<?xml version=\"1.0\"?>\n"
        "<OA3 xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "    <FileBased>\n"
        "        <InputKeyXMLFile>/work/Output</InputKeyXMLFile>\n"
        "        <Parameters />\n"
        "    </FileBased>\n"
        "    <OutputData>\n"
        "        <AssembledBinaryFile>/work/A1.bin</AssembledBinaryFile>\n"
        "        <ReportedXMLFile>/work/A1.xml</ReportedXMLFile>\n"
        "    </OutputData>\n"
        "</OA3> \n");
}

// A business ID or address typed into the credentials dialog must not add elements.
TEST(Oa3ConfigTest, SpecialCharactersStayValues)
{
    Oa3Config config = ordinaryConfig();
    config.businessId = QStringLiteral("1</BusinessID><Injected/><BusinessID>2 & \"3\" 'x'");
    config.serverIpAddress = QStringLiteral("host<&>");
    config.inputKeyXmlFile = QStringLiteral("/a&b/<Output>");
    for (const bool serverBased : { true, false }) {
        QDomDocument document;
        QString message;
        ASSERT_TRUE(document.setContent(config.toXml(serverBased), &message)) << message.toStdString();
        const QDomElement root = document.documentElement();
        EXPECT_TRUE(document.elementsByTagName("Injected").isEmpty());
        if (serverBased) {
            const QDomElement parameters = root.firstChildElement("ServerBased").firstChildElement("Parameters");
            EXPECT_EQ(parameters.firstChildElement("BusinessID").text(), config.businessId);
            EXPECT_EQ(root.firstChildElement("ServerBased")
                          .firstChildElement("KeyProviderServerLocation")
                          .firstChildElement("IPAddress")
                          .text(),
                      config.serverIpAddress);
        } else {
            EXPECT_EQ(root.firstChildElement("FileBased").firstChildElement("InputKeyXMLFile").text(),
                      config.inputKeyXmlFile);
        }
    }
}

TEST(Oa3ConfigTest, MissingValuesGiveNoFile)
{
    struct Case {
        const char* what;
        void (*change)(Oa3Config&);
        const char* logged;
    };
    const std::vector<Case> cases = {
        { "address",
          [](Oa3Config& c) {
              c.serverIpAddress.clear();
          },
          "MSC Server IP address is missing!" },
        { "business ID",
          [](Oa3Config& c) {
              c.businessId.clear();
          },
          "MSC Business ID is missing!" },
        { "COA type",
          [](Oa3Config& c) {
              c.coaType = "11h";
          },
          "Invalid COA provided, cannot be mapped to a MS part number" },
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Oa3Config config = ordinaryConfig();
        c.change(config);
        LogCapture log;
        const QString path = folder.filePath(QString::fromLatin1(c.what));
        EXPECT_TRUE(config.toXml(true).isEmpty());
        EXPECT_FALSE(config.writeFile(path, false));
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_TRUE(log.Contains("Couldn't create OA3 config file"));
        EXPECT_FALSE(log.Contains("OA3 config data file error:"));
    }

    LogCapture log;
    EXPECT_FALSE(ordinaryConfig().writeFile(folder.filePath("no/such/folder.cfg"), true));
    EXPECT_TRUE(log.Contains("OA3 config data file error:"));
    const QString written = folder.filePath("written.cfg");
    ASSERT_TRUE(ordinaryConfig().writeFile(written, true));
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), ordinaryConfig().toXml(true));
}

} // namespace
