#include "FakeRaidTool.h"

#include "TestMachine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

FakeRaidTool::FakeRaidTool(const TestMachine& machine)
    : m_machine(machine)
{
    Write();
}

QString FakeRaidTool::ProgramPath()
{
    return QStringLiteral(FAKE_RAID_TOOL_PATH);
}

bool FakeRaidTool::InstallInto(const QString& folder, const QString& name)
{
    QDir().mkpath(folder);
    const QString link = QDir(folder).filePath(name);
    QFile::remove(link);
    return QFile::link(ProgramPath(), link);
}

void FakeRaidTool::Install(const QStringList& names) const
{
    for (const QString& name : names)
        InstallInto(m_machine.Path(QStringLiteral("tools")), name);
}

void FakeRaidTool::Add(const Answer& answer)
{
    m_answers << answer;
    Write();
}

void FakeRaidTool::Clear()
{
    m_answers.clear();
    Write();
}

void FakeRaidTool::Add(const QString& tool, const QStringList& args, const QByteArray& output)
{
    Answer answer;
    answer.tool = tool;
    answer.args = args;
    answer.output = output;
    Add(answer);
}

void FakeRaidTool::AddIn(int state, const QString& tool, const QStringList& args, const QByteArray& output,
                         bool advance)
{
    Answer answer;
    answer.tool = tool;
    answer.args = args;
    answer.output = output;
    answer.states = { state };
    answer.advance = advance;
    Add(answer);
}

void FakeRaidTool::SetAdapterDrivers(const QStringList& drivers)
{
    Install({ QStringLiteral("pnputil") });
    m_answers.removeIf([](const Answer& answer) {
        return answer.tool == QLatin1String("pnputil");
    });
    QByteArray listing = "Microsoft PnP Utility\n\n";
    int number = 0;
    for (const QString& driver : drivers) {
        listing += "Instance ID:                PCI\\VEN_9005&DEV_028F\\" + QByteArray::number(number++) + "\n";
        listing += "Device Description:         RAID controller\n";
        listing += "Class Name:                 SCSIAdapter\n";
        listing += "Status:                     Started\n";
        listing += "Driver Name:                " + driver.toUtf8() + ".inf\n\n";
    }
    Add(QStringLiteral("pnputil"), { "/enum-devices", "/connected", "/class", "SCSIAdapter" }, listing);
}

int FakeRaidTool::State() const
{
    return m_machine.ReadFile(QStringLiteral("state/fake-raid-tool.state")).trimmed().toInt();
}

QList<QStringList> FakeRaidTool::Runs(const QString& tool) const
{
    QList<QStringList> runs;
    const QString prefix = QStringLiteral("tool ") + tool + QLatin1Char(' ');
    for (const QString& line : m_machine.Events()) {
        if (!line.startsWith(prefix))
            continue;
        QStringList args;
        for (const QJsonValue& value : QJsonDocument::fromJson(line.mid(prefix.size()).toUtf8()).array())
            args << value.toString();
        runs << args;
    }
    return runs;
}

QStringList FakeRaidTool::RunLines() const
{
    QStringList lines;
    for (const QString& line : m_machine.Events()) {
        if (!line.startsWith(QStringLiteral("tool ")))
            continue;
        const qsizetype space = line.indexOf(QLatin1Char(' '), 5);
        if (space < 0)
            continue;
        QStringList parts { line.mid(5, space - 5) };
        for (const QJsonValue& value : QJsonDocument::fromJson(line.mid(space + 1).toUtf8()).array())
            parts << value.toString();
        lines << parts.join(QLatin1Char(' '));
    }
    return lines;
}

void FakeRaidTool::Write() const
{
    QJsonArray answers;
    for (const Answer& answer : m_answers) {
        QJsonObject entry { { "tool", answer.tool },
                            { "args", QJsonArray::fromStringList(answer.args) },
                            { "output", QString::fromUtf8(answer.output) } };
        if (!answer.states.isEmpty()) {
            QJsonArray states;
            for (const int state : answer.states)
                states << state;
            entry.insert("states", states);
        }
        if (answer.advance)
            entry.insert("advance", true);
        if (answer.sleepMs > 0)
            entry.insert("sleepMs", answer.sleepMs);
        if (answer.repeat != 1)
            entry.insert("repeat", answer.repeat);
        if (answer.hang)
            entry.insert("hang", true);
        if (answer.exitCode != 0)
            entry.insert("exitCode", answer.exitCode);
        answers << entry;
    }
    m_machine.WriteFile(QStringLiteral("state/fake-raid-tool.json"),
                        QJsonDocument(QJsonObject { { "answers", answers } }).toJson(QJsonDocument::Compact));
}
