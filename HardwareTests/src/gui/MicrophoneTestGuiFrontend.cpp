/*
 * Leads the operator through a recording: show() sets the instructions, the offered buttons and
 * the level meter to suit the view, and the click handlers turn a click into an operatorAction
 * signal if the view in m_view allows it. They don't change the view themselves; the next call of
 * show() does. Audio levels arrive separately and only move the meter.
 */
#include "HardwareTests/src/gui/MicrophoneTestGuiFrontend.h"

#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

#include <QProgressBar>

#include <algorithm>

namespace zkq::vormish {

MicrophoneTestGuiFrontend::MicrophoneTestGuiFrontend(VormishGuiTestDecorator* host)
    : MicrophoneTestFrontend(nullptr)
    , m_host(host)
    , m_scene(new TestScene(host))
{
    m_scene->setImage(TestIcons::Microphone);
    connect(m_scene, &TestScene::passClicked, this, &MicrophoneTestGuiFrontend::onPassClicked);
    connect(m_scene, &TestScene::failClicked, this, &MicrophoneTestGuiFrontend::onFailClicked);
    connect(m_scene, &TestScene::skipClicked, this, &MicrophoneTestGuiFrontend::onSkipClicked);
    m_record = new TestActionButton(m_scene, QStringLiteral("Record"), host,
                                    QKeySequence(QStringLiteral("Ctrl+Shift+Space")));
    m_scene->addActionButton(m_record);
    connect(m_record, &TestActionButton::clicked, this, &MicrophoneTestGuiFrontend::onRecordClicked);
    m_meter = new QProgressBar(m_scene);
    m_meter->setOrientation(Qt::Horizontal);
    m_meter->setTextVisible(false);
    m_meter->setRange(0, 100);
    m_meter->setValue(0);
    m_scene->addSceneWidget(m_meter);
    // The meter is part of the scene from the start but appears only when recording begins.
    m_meter->hide();
}

MicrophoneTestGuiFrontend::~MicrophoneTestGuiFrontend()
{
    delete m_scene;
}

void MicrophoneTestGuiFrontend::show(OperatorView view)
{
    qCDebug(lcMicrophone) << "View requested" << view;
    switch (view) {
    case OperatorView::Hidden:
        m_scene->hide();
        break;
    case OperatorView::RequestOperatorAttention:
        m_scene->setInstructions(tr("Press 'Record' when you are ready to begin recording audio"));
        m_scene->setButtons(TestScene::SkipButton);
        m_record->show();
        m_scene->show();
        break;
    case OperatorView::RecordingOngoing:
        m_scene->setInstructions(tr("Now recording audio, please monitor the audio detection levels.") + "\n\n"
                                 + tr("Are changes in audio levels being detected?"));
        // No skip is offered once recording runs, in line with onSkipClicked(), which accepts it
        // only before.
        m_scene->setButtons(TestScene::PassButton | TestScene::FailButton);
        m_record->hide();
        m_meter->show();
        m_scene->show();
        break;
    case OperatorView::RecordingFailed:
        m_scene->setInstructions(tr("Could not record audio at this time, retry?"));
        m_scene->setButtons(TestScene::FailButton);
        // Record returns as the retry button; m_view tells onRecordClicked() that a click now asks
        // for another recording.
        m_record->show();
        m_meter->hide();
        m_scene->show();
        break;
    // Has no screen of its own: the scene's text and buttons stay as they were, though the view is
    // still recorded below.
    case OperatorView::RecordingPassed:
        qCWarning(lcMicrophone) << "Unexpected view state" << view;
        break;
    }
    m_host->showScene(m_scene);
    m_view = view;
}

void MicrophoneTestGuiFrontend::onAbort()
{
    m_scene->hide();
}

void MicrophoneTestGuiFrontend::onAudioLevelUpdate(float level)
{
    // A level of 0.1 already fills the meter: 0.05 becomes 50, while 0.3 becomes 300 and is
    // clamped to 100. The clamp keeps the value inside the meter's range, since a progress bar
    // ignores a value outside it.
    m_meter->setValue(int(std::clamp(level * 1000.0f, 0.0f, 100.0f)));
}

void MicrophoneTestGuiFrontend::onRecordClicked()
{
    if (m_view == OperatorView::RequestOperatorAttention)
        emit operatorAction(OperatorConfirmsAttention);
    else if (m_view == OperatorView::RecordingFailed)
        emit operatorAction(OperatorRequestsRerecord);
    else
        qCWarning(lcMicrophone) << "Record clicked during an invalid view: " << m_view;
}

void MicrophoneTestGuiFrontend::onPassClicked()
{
    if (m_view == OperatorView::RecordingOngoing)
        emit operatorAction(OperatorChoosesToPass);
    else
        qCWarning(lcMicrophone) << "Pass clicked during an invalid view: " << m_view;
}

void MicrophoneTestGuiFrontend::onFailClicked()
{
    // Failing is also the way out after a failed recording, where it is the one button offered
    // besides Record.
    if (m_view == OperatorView::RecordingOngoing || m_view == OperatorView::RecordingFailed)
        emit operatorAction(OperatorChoosesToFail);
    else
        qCWarning(lcMicrophone) << "Fail clicked during an invalid view: " << m_view;
}

void MicrophoneTestGuiFrontend::onSkipClicked()
{
    if (m_view == OperatorView::RequestOperatorAttention)
        emit operatorAction(OperatorSkipsTest);
    else
        qCWarning(lcMicrophone) << "Skip clicked during an invalid view: " << m_view;
}

} // namespace zkq::vormish
