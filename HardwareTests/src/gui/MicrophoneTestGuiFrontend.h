/*
 * Declares the Qt face of the microphone test's operator side. The overridden slots take view
 * requests, level readings and the abort, while the click slots take the operator's choices, and
 * the accessors expose the widgets and the current view.
 */
#pragma once

#include "HardwareTests/src/core/MicrophoneTestFrontend.h"

class QProgressBar;

namespace zkq::vormish {

class TestActionButton;
class TestScene;
class VormishGuiTestDecorator;

// The microphone test on screen: Record, then a live level meter while the operator
// answers whether it reacts.
class MicrophoneTestGuiFrontend : public MicrophoneTestFrontend {
    Q_OBJECT

public:
    explicit MicrophoneTestGuiFrontend(VormishGuiTestDecorator* host);
    ~MicrophoneTestGuiFrontend() override;

    TestScene* scene() const { return m_scene; }
    TestActionButton* recordButton() const { return m_record; }
    QProgressBar* levelMeter() const { return m_meter; }
    OperatorView view() const { return m_view; }

public slots:
    // The enum is spelled with its full namespace because Qt's meta-object system records
    // parameter types as written, and string-based connections match them by that text.
    void show(zkq::vormish::MicrophoneTestFrontend::OperatorView view) override;
    void onAbort() override;
    void onAudioLevelUpdate(float level) override;
    void onRecordClicked();
    void onPassClicked();
    void onFailClicked();
    void onSkipClicked();

private:
    VormishGuiTestDecorator* m_host;
    TestScene* m_scene;
    TestActionButton* m_record;
    QProgressBar* m_meter;
    OperatorView m_view = OperatorView::Hidden;
};

} // namespace zkq::vormish
