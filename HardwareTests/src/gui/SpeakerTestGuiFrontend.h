/*
 * Declares the widget side of the speaker test: its slots take in views and device lists,
 * inherited signals carry clicks and choices out, and m_view ties the two together.
 */
#pragma once

#include "HardwareTests/src/core/SpeakerTestFrontend.h"

class QComboBox;
class QLabel;
class QWidget;

namespace zkq::vormish {

class TestActionButton;
class TestScene;
class VormishGuiTestDecorator;

// The speaker and headphone tests on screen: the output to play on, Play and Stop, and
// the operator's verdict.
class SpeakerTestGuiFrontend : public SpeakerTestFrontend {
    Q_OBJECT

public:
    SpeakerTestGuiFrontend(VormishGuiTestDecorator* host, const QString& iconPath);
    ~SpeakerTestGuiFrontend() override;

    TestScene* scene() const { return m_scene; }
    TestActionButton* actionButton() const { return m_action; }
    QLabel* deviceLabel() const { return m_deviceLabel; }
    QComboBox* deviceChoice() const { return m_devices; }
    OperatorView view() const { return m_view; }

public slots:
    void show(zkq::vormish::SpeakerTestFrontend::OperatorView view) override;
    void onAbort() override;
    void onDevicesUpdated(const QList<QAudioDevice>& devices) override;
    void onActionClicked();

private:
    void onDeviceIndexChanged();

    VormishGuiTestDecorator* m_host;
    // Deleted by the destructor; the widgets below sit inside it.
    TestScene* m_scene;
    QWidget* m_deviceRow;
    QLabel* m_deviceLabel;
    QComboBox* m_devices;
    TestActionButton* m_action;
    // The view last given to show(); it decides what the next click means and whether a new device
    // moves the page on.
    OperatorView m_view = OperatorView::Hidden;
};

} // namespace zkq::vormish
