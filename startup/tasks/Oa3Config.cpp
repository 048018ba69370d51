/*
 * Turns the activation values held in the struct into the tool's XML configuration. toXml() maps
 * the COA type to a part number, refuses to go on while a required value is missing, and fills one
 * of two middle sections between a shared head and tail. writeFile() builds that text first and
 * touches the disk only when there is some, so an empty string is the failure signal between the
 * two.
 */
#include "startup/tasks/Oa3Config.h"

#include <QDebug>
#include <QFile>

namespace {

// Values come from options and paths: none may open or close an element of the file.
QString escaped(const QString& value)
{
    QString text = value.toHtmlEscaped();
    // Done after toHtmlEscaped(), which leaves the apostrophe alone; the other way round the
    // ampersand of "&apos;" would itself be escaped.
    text.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return text;
}

} // namespace

QString Oa3Config::coaTypeToPartNumber(const QString& coaType)
{
    // The first two characters choose the Windows version and the ending chooses the edition:
    // "10H" gives WV2-00047, "11P" gives QLF-00624 and "10CIT" gives QLF-00623. Any start other
    // than "10" takes the second number of each pair.
    const bool windows10 = coaType.left(2) == QLatin1String("10");
    if (coaType.endsWith(QLatin1Char('H')))
        return QStringLiteral("WV2-0004%1").arg(windows10 ? 7 : 8);
    if (coaType.endsWith(QLatin1Char('P')))
        return QStringLiteral("QLF-0062%1").arg(windows10 ? 1 : 4);
    if (coaType.endsWith(QLatin1String("CIT")))
        return QStringLiteral("QLF-0062%1").arg(windows10 ? 3 : 6);
    qDebug() << "Invalid COA provided, cannot be mapped to a MS part number";
    return {};
}

QString Oa3Config::toXml(bool serverBased) const
{
    const QString partNumber = coaTypeToPartNumber(coaType);
    if (serverIpAddress.isEmpty())
        qDebug() << "MSC Server IP address is missing!";
    if (businessId.isEmpty())
        qDebug() << "MSC Business ID is missing!";
    // Checked after the messages above, so one call logs each missing value and not just the
    // first. The part number is required for the file based form too.
    if (partNumber.isEmpty() || serverIpAddress.isEmpty() || businessId.isEmpty())
        return {};

    QString xml = QStringLiteral("<?xml version=\"1.0\"?>\n"
                                 "<OA3 xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                                 "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n");
    if (serverBased) {
        // All values go into one arg() call, which fills the markers in a single pass; a "%3"
        // inside a value is then not taken for a marker.
        xml += QStringLiteral("    <ServerBased>\n"
                              "        <KeyProviderServerLocation>\n"
                              "            <IPAddress>%1</IPAddress>\n"
                              "            <ProtocolSequence>ncacn_ip_tcp</ProtocolSequence>\n"
                              "            <EndPoint>%2</EndPoint>\n"
                              "            <Options xsi:nil=\"true\" />\n"
                              "        </KeyProviderServerLocation>\n"
                              "        <Parameters>\n"
                              "            <Parameter name=\"LicensablePartNumber\" value=\"%3\" />\n"
                              "            <BusinessID>%4</BusinessID>\n"
                              "            <OEMOptionalInfo />\n"
                              "        </Parameters>\n"
                              "    </ServerBased>\n")
                   .arg(escaped(serverIpAddress), QString::number(endPoint), escaped(partNumber), escaped(businessId));
    } else {
        xml += QStringLiteral("    <FileBased>\n"
                              "        <InputKeyXMLFile>%1</InputKeyXMLFile>\n"
                              "        <Parameters />\n"
                              "    </FileBased>\n")
                   .arg(escaped(inputKeyXmlFile));
    }
    xml += QStringLiteral("    <OutputData>\n"
                          "        <AssembledBinaryFile>%1</AssembledBinaryFile>\n"
                          "        <ReportedXMLFile>%2</ReportedXMLFile>\n"
                          "    </OutputData>\n"
                          "</OA3> \n")
               .arg(escaped(assembledBinaryFile), escaped(reportedXmlFile));
    return xml;
}

bool Oa3Config::writeFile(const QString& path, bool serverBased) const
{
    const QString xml = toXml(serverBased);
    QFile file(path);
    // The text is tested before open(), so missing values never truncate a file that already
    // exists.
    if (xml.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qDebug() << "Couldn't create OA3 config file";
        if (!xml.isEmpty())
            qDebug() << "OA3 config data file error:" << file.errorString();
        return false;
    }
    // The XML declaration names no encoding, which readers take as UTF-8. The count compared below
    // is in these bytes, not in characters.
    const QByteArray bytes = xml.toUtf8();
    return file.write(bytes) == bytes.size();
}
