// The console's answer to a session start, as the session worker reads it: the document
// refused or parsed, the sender's address read for its host, the session id checked
// against the portal's form. The address reader also gets the raw text, so that it sees
// inputs no XML parser would pass on.
#include "Integrations/SessionMessages.h"

#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        return true;
    }();
    (void)quiet;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const SessionMessages::SessionStartAnswer answer = SessionMessages::ReadSessionStartAnswer(text);
    if (!answer.sessionId.isEmpty() && !SessionMessages::IsSessionId(answer.sessionId))
        __builtin_trap();
    const QString host = SessionMessages::SenderHostAddress(text);
    if (!host.isEmpty() && !host.contains(QLatin1Char(':')))
        __builtin_trap();
    return 0;
}
