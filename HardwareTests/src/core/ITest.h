#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

namespace zkq::vormish {

// A hardware test engine: one object serves one run, started by its host and ended by
// finished (through finish) or aborted. It reaches the operator only through its own
// front end and its host only through these signals.
class ITest : public QObject {
    Q_OBJECT

public:
    enum TestResult { NotPerformed = 0, Pass = 1, Fail = 2, Skipped = 3, NotSupported = 4 };
    Q_ENUM(TestResult)

    // The period of every engine's countdown. Tests hand an engine a shorter one; the
    // programs never do.
    static constexpr int TickMs = 1000;

    explicit ITest(QObject* parent = nullptr);

    virtual bool isRunning() const = 0;
    virtual void stopAndHide() = 0;

    TestResult result() const { return m_result; }
    TestResult defaultResult() const { return m_defaultResult; }
    const QMap<QString, QString>& details() const { return m_details; }
    const QList<QPair<QString, QString>>& notes() const { return m_notes; }

    // The result a default.action word stands for: empty or "notsupported" is
    // NotSupported, the other four words their result, anything else NotPerformed.
    static TestResult resultFromSetting(const QString& word);
    // A duration setting in minutes as seconds: below one second it is 60, and a
    // duration past the int range stays at its largest value.
    static int durationSeconds(const QVariant& minutes, int defaultMinutes);
    // The present moment as UTC ISO 8601 text with whole seconds.
    static QString currentIsoTime();

public slots:
    virtual void start(bool force = false) = 0;
    virtual void abort() = 0;

signals:
    void started();
    void noteAdded(const QString& context, const QString& notes);
    void detailAdded(const QMap<QString, QString>& detail);
    void finished(zkq::vormish::ITest::TestResult result);
    void aborted();

protected:
    void addNote(const QString& context, const QString& notes);
    void resetResults();
    void recordEndTime();
    // Ends a run with its result; the only way an engine emits finished.
    void finish(TestResult result);
    void readDefaultAction(const QMap<QString, QVariant>& settings);
    void setDetail(const QString& key, const QString& value) { m_details.insert(key, value); }
    void clearDetails() { m_details.clear(); }

private:
    TestResult m_result = NotPerformed;
    TestResult m_defaultResult = NotPerformed;
    QMap<QString, QString> m_details;
    QList<QPair<QString, QString>> m_notes;
};

} // namespace zkq::vormish
