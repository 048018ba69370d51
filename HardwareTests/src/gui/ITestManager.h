#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace zkq::vormish {

class ITest;

// Owns at most one test at a time, starts and stops it and reports its events, tagged
// with its id. A test it lets go of is deleted later, never at once, so that it may be
// let go of from inside one of its own signals.
class ITestManager : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ITestManager() override;

    virtual bool isTestSupported(int id) = 0;
    virtual void startTest(int id, QMap<QString, QVariant> settings, bool force) = 0;
    virtual void startCurrentTest(bool force);
    virtual void stopTest();

    ITest* currentTest() const { return m_currentTest; }

signals:
    void testFinished(int id);

protected:
    QPointer<ITest> m_currentTest;
};

} // namespace zkq::vormish
