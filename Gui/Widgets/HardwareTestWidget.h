#pragma once

#include "HardwareTests/src/core/ITest.h"
#include "datastructs/TestResultInfo.h"

#include <QMap>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// One row of the diagnostics screen: the state icon, the title and the start button of a
// test, and the test's result record for the report. The screen sends every test event to
// every row; a row keeps only its own test's. Here the test library's result scale becomes
// the report's.
class HardwareTestWidget : public QWidget {
    Q_OBJECT

public:
    // The report's scale of a result record.
    enum RecordResult {
        RecordPass = 0,
        RecordFail = 1,
        RecordSkipped = 2,
        RecordNotPerformed = 3,
        RecordNotSupported = 4
    };

    HardwareTestWidget(const QString& title, int id, int category, const QString& mode, QWidget* parent = nullptr);

    int id() const { return id_; }
    Common::DataStructs::TestResultInfo resultInfo() const { return info_; }
    QString title() const { return title_; }
    QString mode() const { return mode_; }
    bool isSupported() const { return supported_; }

    void addNote(const QString& context, const QString& note);
    void addDetail(const QMap<QString, QString>& detail);
    void resetResult();
    // Shows the skipped icon; the record keeps its result.
    void markSkipped();
    void setSupported(bool supported);
    void setStartEnabled(bool enabled);

    QLabel* stateIcon() const { return stateIcon_; }
    QPushButton* startButton() const { return startButton_; }

signals:
    void startTest(int id);

public slots:
    void onTestStarted(int id);
    void onTestStopped(int id);
    void onTestNotesAdded(int id, const QString& context, const QString& notes);
    void onTestDetailAdded(int id, const QMap<QString, QString>& detail);
    void onShowResult(int id, zkq::vormish::ITest::TestResult result);

private:
    void showIcon(const char* image, const QString& toolTip);
    void clearIcon(const QString& toolTip);

    const int id_;
    const QString title_;
    const QString mode_;
    bool supported_ = true;
    Common::DataStructs::TestResultInfo info_;
    QLabel* stateIcon_ = nullptr;
    QPushButton* startButton_ = nullptr;
};
