#pragma once

#include <QCoreApplication>
#include <QString>

class QLabel;

namespace zkq::vormish {

class TestScene;
class VormishGuiTestDecorator;

// The screen of a timed stress test: a picture, its instructions, a countdown label and
// Skip, shown in the host. The front ends own one each and keep their own view state.
class CountdownScene {
    Q_DECLARE_TR_FUNCTIONS(CountdownScene)

public:
    explicit CountdownScene(VormishGuiTestDecorator* host);
    ~CountdownScene();
    CountdownScene(const CountdownScene&) = delete;
    CountdownScene& operator=(const CountdownScene&) = delete;

    TestScene* scene() const { return m_scene; }
    QLabel* timeLabel() const { return m_timeLabel; }

    void showRunning(const QString& image, const QString& instructions);
    void hide();
    void setTimeRemaining(int seconds);

    // The text of the time label for that many seconds left.
    static QString timeText(int seconds);

private:
    VormishGuiTestDecorator* m_host;
    TestScene* m_scene;
    QLabel* m_timeLabel;
};

} // namespace zkq::vormish
