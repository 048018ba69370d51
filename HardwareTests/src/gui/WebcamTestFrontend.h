/*
 * Declares the views and events that the webcam test and its screen share, and the class that
 * translates between them. Views come in through show(), pictures through showSnapshot(), and
 * operator actions leave through operatorAction.
 */
#pragma once

#include <QImage>
#include <QObject>

class QLabel;

namespace zkq::vormish {

class TestActionButton;
class TestScene;
class VormishGuiTestDecorator;

// The webcam test on screen: its picture and Start, then the snapshot and the verdict.
class WebcamTestFrontend : public QObject {
    Q_OBJECT

public:
    // One enumeration for both sources of events: button presses sent through operatorAction, and
    // steps such as SnapshotTaken that the test raises itself.
    enum TestEvent {
        TestStarted = 0,
        OperatorConfirmsAttention = 1,
        PermissionGranted = 2,
        PermissionDenied = 3,
        OperatorSkipsTest = 4,
        SnapshotTaken = 5,
        SnapshotFailed = 6,
        OperatorRequestsSnapshot = 7,
        OperatorChoosesToPass = 8,
        OperatorChoosesToFail = 9
    };
    // Registers the names, so that debug output prints them in place of numbers.
    Q_ENUM(TestEvent)
    enum OperatorView {
        Hidden = 0,
        RequestOperatorAttention = 1,
        TakingSnapshot = 2,
        ViewSnapshot = 3,
        FailedSnapshot = 4
    };
    Q_ENUM(OperatorView)

    // The box a snapshot is fitted into.
    static constexpr int SnapshotWidth = 440;
    static constexpr int SnapshotHeight = 330;

    explicit WebcamTestFrontend(VormishGuiTestDecorator* host);
    ~WebcamTestFrontend() override;

    TestScene* scene() const { return m_scene; }
    TestActionButton* startButton() const { return m_start; }
    QLabel* snapshotLabel() const { return m_snapshot; }
    OperatorView view() const { return m_view; }

signals:
    void operatorAction(zkq::vormish::WebcamTestFrontend::TestEvent action);

public slots:
    void show(zkq::vormish::WebcamTestFrontend::OperatorView view);
    void showSnapshot(const QImage& image);
    void onAbort();
    void onStartClicked();
    void onSkipClicked();
    void onPassClicked();
    void onFailClicked();

private:
    VormishGuiTestDecorator* m_host;
    TestScene* m_scene;
    TestActionButton* m_start;
    // Null until showSnapshot() first runs; owned here until the scene takes it as a child.
    QLabel* m_snapshot = nullptr;
    OperatorView m_view = Hidden;
};

} // namespace zkq::vormish
