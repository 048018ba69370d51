// A stand-in for every RAID vendor tool (and pnputil) of a test machine. Installed under
// the tool's name, it looks up its own name and exact argument vector in the machine's
// state/fake-raid-tool.json and prints the recorded output for the current state. An
// answer marked "advance" moves the machine to the next state, as a delete, create or
// mode command changes what the next report shows. No recorded answer: no output, exit 1.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

QString StateFolder()
{
    return QDir(QString::fromLocal8Bit(qgetenv("WINAPI_MACHINE"))).filePath(QStringLiteral("state"));
}

int ReadState(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toInt();
}

void WriteState(const QString& path, int state)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(state));
}

bool StateMatches(const QJsonObject& answer, int state)
{
    const QJsonValue states = answer.value(QStringLiteral("states"));
    if (!states.isArray())
        return true;
    for (const QJsonValue& value : states.toArray())
        if (value.toInt(-1) == state)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QString tool = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    if (tool.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        tool.chop(4);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    const QString folder = StateFolder();
    QFile script(QDir(folder).filePath(QStringLiteral("fake-raid-tool.json")));
    if (!script.open(QIODevice::ReadOnly))
        return 2;
    const QJsonArray answers
        = QJsonDocument::fromJson(script.readAll()).object().value(QStringLiteral("answers")).toArray();
    const QString statePath = QDir(folder).filePath(QStringLiteral("fake-raid-tool.state"));
    const int state = ReadState(statePath);

    for (const QJsonValue& entry : answers) {
        const QJsonObject answer = entry.toObject();
        if (answer.value(QStringLiteral("tool")).toString() != tool)
            continue;
        QStringList expected;
        for (const QJsonValue& value : answer.value(QStringLiteral("args")).toArray())
            expected << value.toString();
        if (expected != arguments || !StateMatches(answer, state))
            continue;

        const int sleepMs = answer.value(QStringLiteral("sleepMs")).toInt(0);
        if (sleepMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
        const QByteArray output = answer.value(QStringLiteral("output")).toString().toUtf8();
        const int repeat = answer.value(QStringLiteral("repeat")).toInt(1);
        for (int i = 0; i < repeat; ++i)
            std::fwrite(output.constData(), 1, std::size_t(output.size()), stdout);
        std::fflush(stdout);
        if (answer.value(QStringLiteral("advance")).toBool())
            WriteState(statePath, state + 1);
        if (answer.value(QStringLiteral("hang")).toBool())
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        return answer.value(QStringLiteral("exitCode")).toInt(0);
    }
    return 1;
}
