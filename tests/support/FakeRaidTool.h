#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class TestMachine;

// The recorded answers of the RAID vendor tools of a test machine, served by one
// program (tests/support/fakeraidtool) installed under every tool name. Every run is in
// the machine's events.log through the tool runner.
class FakeRaidTool {
public:
    struct Answer {
        Answer(QString toolName = {}, QStringList arguments = {}, QByteArray printed = {})
            : tool(std::move(toolName))
            , args(std::move(arguments))
            , output(std::move(printed))
        {
        }

        QString tool;
        QStringList args;
        QByteArray output;
        // The machine states the answer holds in; empty for all.
        QList<int> states;
        // After this answer the machine is in its next state (a changing command).
        bool advance = false;
        int sleepMs = 0;
        int repeat = 1;
        // The tool never ends; the runner must stop it.
        bool hang = false;
        int exitCode = 0;
    };

    explicit FakeRaidTool(const TestMachine& machine);

    // Links the program into the machine's tools/ under each name.
    void Install(const QStringList& names) const;
    // Links the program into a folder of its own (RaidHelpers/ beside the tests).
    static bool InstallInto(const QString& folder, const QString& name);
    static QString ProgramPath();

    void Add(const Answer& answer);
    // Forgets every answer.
    void Clear();
    // Shorthands: an answer in every state, or in one state.
    void Add(const QString& tool, const QStringList& args, const QByteArray& output);
    void AddIn(int state, const QString& tool, const QStringList& args, const QByteArray& output, bool advance = false);
    // pnputil listing SCSI adapters whose entries name these drivers (replacing an earlier listing).
    void SetAdapterDrivers(const QStringList& drivers);

    int State() const;
    // The argument vectors of the tool's runs so far, in order (from events.log).
    QList<QStringList> Runs(const QString& tool) const;
    // Every tool run as "name arg arg ...", in order.
    QStringList RunLines() const;

private:
    void Write() const;

    const TestMachine& m_machine;
    QList<Answer> m_answers;
};
