/*
 * Lets front-end tests run without the real host program. Requests for widgets get stock Qt
 * controls and leave no trace, while scene, result and progress calls become lines in one list. A
 * test can compare their order as text, or clear the list and show that a step made no call.
 */
#pragma once

#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

#include <QComboBox>
#include <QMetaEnum>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>

// A host that builds plain widgets and writes down each call of the test library, in
// order, as "call id argument".
class RecordingHost : public zkq::vormish::VormishGuiTestDecorator {
public:
    void showScene(QWidget* scene) override
    {
        // Only the pointer is kept: the scene is neither shown nor given a new parent, so its
        // ownership stays as it was.
        shown = scene;
        calls << QStringLiteral("showScene");
    }
    QPushButton* createPushButton(const QString& text, const QString& toolTip, QWidget* parent) override
    {
        auto* button = new QPushButton(text, parent);
        button->setToolTip(toolTip);
        return button;
    }
    QComboBox* createComboBox(const QString&, QWidget* parent) override { return new QComboBox(parent); }
    QScrollArea* createScrollArea(QWidget* parent) override { return new QScrollArea(parent); }
    void testNotesAdded(int id, const QString& context, const QString& note) override
    {
        // The two strings go into one arg() call, which fills both places in a single pass; a "%3"
        // inside the context is then not taken for a placeholder.
        calls << QStringLiteral("testNotesAdded %1 %2: %3").arg(id).arg(context, note);
    }
    void testDetailAdded(int id, const QMap<QString, QString>& detail) override
    {
        // Holds the latest map only; the list records just the id.
        details = detail;
        calls << QStringLiteral("testDetailAdded %1").arg(id);
    }
    void showTestResult(int id, zkq::vormish::ITest::TestResult result) override
    {
        // The result is written by its enum key, as in "showTestResult 2 Pass".
        calls << QStringLiteral("showTestResult %1 %2")
                     .arg(id)
                     .arg(QLatin1String(QMetaEnum::fromType<zkq::vormish::ITest::TestResult>().valueToKey(result)));
    }
    void testStarted(int id) override { calls << QStringLiteral("testStarted %1").arg(id); }
    void testCreationFailed(int id) override { calls << QStringLiteral("testCreationFailed %1").arg(id); }
    void onTestFinished(int id) override { calls << QStringLiteral("onTestFinished %1").arg(id); }

    QStringList calls;
    QMap<QString, QString> details;
    QWidget* shown = nullptr;
};
