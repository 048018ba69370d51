#include "Integrations/SessionMessages.h"

#include "common/Hardware/HardwareInfo.h"
#include "common/Utils/Network.h"

#include <QXmlStreamWriter>

namespace SessionMessages {

namespace {

QString OrLoopback(const QString& address)
{
    return address.isEmpty() ? QStringLiteral("127.0.0.1") : address;
}

// Closes message, envelope and root.
void EndDocument(QXmlStreamWriter& writer)
{
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
}

} // namespace

void WriteSender(QXmlStreamWriter& writer)
{
    writer.writeStartElement(QStringLiteral("sender"));
    writer.writeTextElement(QStringLiteral("address"), OrLoopback(Common::Utils::Network::GetLocalIpAddress()));
    writer.writeStartElement(QStringLiteral("identity"));
    writer.writeTextElement(QStringLiteral("product"), QStringLiteral("Corvane Quillmere"));
    writer.writeTextElement(QStringLiteral("version"), QStringLiteral("1.0.0.0"));
    writer.writeTextElement(QStringLiteral("revision"), QStringLiteral("0"));
    writer.writeTextElement(QStringLiteral("identifier"), Common::Hardware::HardwareInfo::Instance().GetIdentifier());
    writer.writeEndElement();
    writer.writeEndElement();
}

void WriteRecipient(QXmlStreamWriter& writer, const QString& address, const QString& domain, const QString& method,
                    const QString& action)
{
    writer.writeStartElement(QStringLiteral("recipient"));
    writer.writeTextElement(QStringLiteral("address"), OrLoopback(address));
    writer.writeStartElement(QStringLiteral("service"));
    writer.writeTextElement(QStringLiteral("domain"), domain);
    writer.writeTextElement(QStringLiteral("method"), method);
    writer.writeTextElement(QStringLiteral("action"), action);
    writer.writeEndElement();
    writer.writeEndElement();
}

void WriteEnvelope(QXmlStreamWriter& writer, const QString& address, const QString& domain, const QString& method,
                   const QString& action)
{
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(-1);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("root"));
    writer.writeAttribute(QStringLiteral("xmlns"), QString::fromLatin1(kNamespace));
    writer.writeStartElement(QStringLiteral("corvane_message"));
    writer.writeAttribute(QStringLiteral("protocol_version"), QStringLiteral("1"));
    WriteSender(writer);
    WriteRecipient(writer, address, domain, method, action);
    writer.writeStartElement(QStringLiteral("message"));
}

QString CreateErasureStartMessage(const QString& address, int status, int deviceCount)
{
    QString text;
    QXmlStreamWriter writer(&text);
    WriteEnvelope(writer, address, QStringLiteral("ERASURE"), QStringLiteral("CONTROL"), QStringLiteral("start"));
    writer.writeTextElement(QStringLiteral("status"), QString::number(status));
    writer.writeTextElement(QStringLiteral("device_count"), QString::number(deviceCount));
    EndDocument(writer);
    return text;
}

QString CreateActionsMessage(const QString& address, const QString& action, const QMap<std::uint64_t, bool>& entityIds)
{
    QString text;
    QXmlStreamWriter writer(&text);
    WriteEnvelope(writer, address, QStringLiteral("ERASURE"), QStringLiteral("CONTROL"), action);
    writer.writeStartElement(QStringLiteral("actions"));
    for (auto it = entityIds.constBegin(); it != entityIds.constEnd(); ++it) {
        writer.writeStartElement(QStringLiteral("action"));
        writer.writeTextElement(QStringLiteral("entity_id"), QString::number(it.key()));
        writer.writeTextElement(QStringLiteral("status"), it.value() ? QStringLiteral("1") : QStringLiteral("0"));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    EndDocument(writer);
    return text;
}

} // namespace SessionMessages
