#include "NetshTool.h"

#include "TestMachine.h"

#include <QJsonDocument>

namespace {

// netsh.py under the system Python, whatever PATH holds; a program test's machine under
// Xvfb gets the same file.
const char* const script = "exec /usr/bin/python3 '" QM_TEST_SUPPORT_DIR "/netsh.py' \"$@\"";

} // namespace

namespace NetshTool {

void Install(const TestMachine& machine)
{
    machine.AddTool(QStringLiteral("netsh"), QString::fromUtf8(script));
}

QJsonArray Log(const TestMachine& machine)
{
    QJsonArray entries;
    for (const QByteArray& line : machine.ReadFile(QStringLiteral("state/netsh.log")).split('\n'))
        if (!line.isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    return entries;
}

QList<QStringList> Runs(const TestMachine& machine)
{
    QList<QStringList> runs;
    for (const QJsonValue& entry : Log(machine)) {
        QStringList args;
        for (const QJsonValue& arg : entry.toObject().value(QStringLiteral("args")).toArray())
            args << arg.toString();
        runs << args;
    }
    return runs;
}

QJsonObject Interface(const TestMachine& machine, const QString& name)
{
    return QJsonDocument::fromJson(machine.ReadFile(QStringLiteral("state/netsh-interfaces.json")))
        .object()
        .value(name)
        .toObject();
}

} // namespace NetshTool
