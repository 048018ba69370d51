#pragma once

#include "Device/IDevice.h"
#include "Integrations/SessionProgressEntry.h"
#include "Integrations/WorkflowSnapshot.h"
#include "datastructs/UserField.h"

#include <QDateTime>
#include <QDomElement>
#include <QMap>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Options;
class QReadWriteLock;
class QXmlStreamWriter;

// The documents of a console session: each outgoing message is one complete XML text in
// the session frame (root, envelope, sender, recipient with its service, message body).
namespace SessionMessages {

// The protocol's namespace; both sides use the same text. The host is reserved, so the
// name never leads anywhere.
inline constexpr const char* kNamespace = "http://quillmere.invalid/communication";

// Received documents larger than this, holding a DOCTYPE or nested deeper than
// kMaxDepth are refused before they are parsed.
inline constexpr qsizetype kMaxDocumentBytes = 1024 * 1024;
inline constexpr int kMaxDepth = 64;

// The Controller's devices by identifier, with the lock that guards them.
struct DeviceRegistry {
    const std::map<std::string, device_ptr_t>* Devices = nullptr;
    QReadWriteLock* Lock = nullptr;
};
using ProgressTable = std::map<std::string, SessionProgressEntry>;

// Declaration, root and envelope, sender and recipient; leaves `message` open.
void WriteEnvelope(QXmlStreamWriter& writer, const QString& address, const QString& domain, const QString& method,
                   const QString& action);
void WriteSender(QXmlStreamWriter& writer);
void WriteRecipient(QXmlStreamWriter& writer, const QString& address, const QString& domain, const QString& method,
                    const QString& action);

// The elements of a received document: `message` and `sender` of the envelope, and the
// first `service` of its `recipient` elements. Null for a document that is no XML, that
// lacks the element, or that is refused (with one warning naming the reason).
QDomElement ReadMessageElement(const QString& text);
QDomElement ReadSenderElement(const QString& text);
QDomElement ReadRecipientElement(const QString& text);

// What the console's answer to a session start gives.
struct SessionStartAnswer {
    QString hostAddress; // "<dotted address>:<port>" of the sender; empty when it names none
    QString sessionId;   // empty unless the answer gives one of the portal's form
    int identifier = -1;
    int pollingFrequency = 5; // seconds; 5 when the answer gives no usable period
    bool Established() const { return !sessionId.isEmpty() && identifier > 0; }
};
// Reads the answer once; an answer that is refused or no XML gives nothing.
SessionStartAnswer ReadSessionStartAnswer(const QString& text);
// The "<dotted>:<port>" of the first "http[s]://<dotted>:<port>/..." in text (the
// dotted part of digits and dots, four or more, the port of one to five digits), read
// in one pass; empty when there is none.
QString SenderHostAddress(const QString& text);
// The portal's form of a session id, which goes into request paths: ASCII letters,
// digits and '-', at least one.
bool IsSessionId(const QString& text);

// The computer, its erasable disks, the session options and settings; the options are
// read from the store given, the hardware from the hardware cache.
QString CreateSessionStartMessage(const QString& address, const Options& options);

// The progress of every device heard of and the workflow's state. now is the time the
// message tells (the current time by default).
QString CreateStatusMessage(const QString& address, const DeviceRegistry& registry, const ProgressTable& progress,
                            const WorkflowSnapshot& workflow, const QDateTime& now = QDateTime::currentDateTime());
void WriteErasureProgress(QXmlStreamWriter& writer, const DeviceRegistry& registry, const ProgressTable& progress,
                          const QDateTime& now = QDateTime::currentDateTime());

QString CreateShutdownMessage(const QString& address, bool status);
QString CreateExecuteWorkflowMessage(const QString& address, const WorkflowSnapshot& workflow);
// The answer to the console's erasure request: service ERASURE/CONTROL/start with the
// request's status and the number of devices it named.
QString CreateErasureStartMessage(const QString& address, int status, int deviceCount);
// The answer to a cancel, pause or resume request: per entity (ascending) whether a device
// with that entity id was found.
QString CreateActionsMessage(const QString& address, const QString& action, const QMap<std::uint64_t, bool>& entityIds);
// The user fields, pushed (answer false: method SET) or given back to the console
// (answer true: method CONTROL, with drive identifiers).
QString CreateCustomFieldsMessage(const QString& address, const std::vector<Common::DataStructs::UserField>& fields,
                                  bool answer);
void WriteCustomFields(QXmlStreamWriter& writer, const std::vector<Common::DataStructs::UserField>& fields,
                       bool driveIdentifiers);
// One user field of a console's custom-fields request; a cleared field (Index 0) when the
// element describes none that is acceptable.
Common::DataStructs::UserField ReadCustomFields(const QDomElement& element);

} // namespace SessionMessages
