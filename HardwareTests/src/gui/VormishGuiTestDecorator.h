#pragma once

#include "HardwareTests/src/core/ITest.h"

#include <QMap>
#include <QString>

class QComboBox;
class QPushButton;
class QScrollArea;
class QWidget;

namespace zkq::vormish {

// What the test library asks of the program that hosts it: widgets in the host's look,
// a place for the scenes, and the test events the manager reports.
class VormishGuiTestDecorator {
public:
    virtual ~VormishGuiTestDecorator() = default;

    virtual void showScene(QWidget* scene) = 0;
    virtual QPushButton* createPushButton(const QString& text, const QString& toolTip, QWidget* parent) = 0;
    virtual QComboBox* createComboBox(const QString& placeholderText, QWidget* parent) = 0;
    virtual QScrollArea* createScrollArea(QWidget* parent) = 0;
    virtual void testNotesAdded(int id, const QString& context, const QString& note) = 0;
    virtual void testDetailAdded(int id, const QMap<QString, QString>& detail) = 0;
    virtual void showTestResult(int id, ITest::TestResult result) = 0;
    virtual void testStarted(int id) = 0;
    virtual void testCreationFailed(int id) = 0;
    virtual void onTestFinished(int id) = 0;
};

} // namespace zkq::vormish
