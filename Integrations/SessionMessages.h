#pragma once

#include <QMap>
#include <QString>

#include <cstdint>

class QXmlStreamWriter;

// The documents of a console session: each outgoing message is one complete XML text in
// the session frame (root, envelope, sender, recipient with its service, message body).
namespace SessionMessages {

// The protocol's namespace; both sides use the same text.
inline constexpr const char* kNamespace = "http://www.corvane.com/communication";

// Declaration, root and envelope, sender and recipient; leaves `message` open.
void WriteEnvelope(QXmlStreamWriter& writer, const QString& address, const QString& domain, const QString& method,
                   const QString& action);
void WriteSender(QXmlStreamWriter& writer);
void WriteRecipient(QXmlStreamWriter& writer, const QString& address, const QString& domain, const QString& method,
                    const QString& action);

// The answer to the console's erasure request: service ERASURE/CONTROL/start with the
// request's status and the number of devices it named.
QString CreateErasureStartMessage(const QString& address, int status, int deviceCount);
// The answer to a cancel, pause or resume request: per entity (ascending) whether a device
// with that entity id was found.
QString CreateActionsMessage(const QString& address, const QString& action, const QMap<std::uint64_t, bool>& entityIds);

} // namespace SessionMessages
