/*
 * Runs the page of the speaker test: it turns view requests into instructions, buttons and enabled
 * controls, and turns the operator's clicks and choice of output back into signals. show() records
 * the current view in m_view, and both the Play/Stop button and the device list read that field to
 * decide what a click or a new list means. Device lists arrive through onDevicesUpdated(), whose
 * changes to the combo box lead to deviceSelected by way of onDeviceIndexChanged(). The widgets
 * live inside one scene, which the front end deletes at its end.
 */
#include "HardwareTests/src/gui/SpeakerTestGuiFrontend.h"

#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QTextDocument>

namespace zkq::vormish {

// The scene must exist first, since the device row and the action button are made as its children.
// The combo box comes from the host without a parent and gets one when the row's layout takes it
// in.
SpeakerTestGuiFrontend::SpeakerTestGuiFrontend(VormishGuiTestDecorator* host, const QString& iconPath)
    : SpeakerTestFrontend(nullptr)
    , m_host(host)
    , m_scene(new TestScene(host))
{
    m_scene->setImage(iconPath);
    connect(m_scene, &TestScene::passClicked, this, [this] {
        emit operatorAction(OperatorChoosesToPass);
    });
    connect(m_scene, &TestScene::failClicked, this, [this] {
        emit operatorAction(OperatorChoosesToFail);
    });
    connect(m_scene, &TestScene::skipClicked, this, [this] {
        emit operatorAction(OperatorSkipsTest);
    });

    m_deviceRow = new QWidget(m_scene);
    auto* row = new QHBoxLayout(m_deviceRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_deviceLabel = new QLabel(m_deviceRow);
    // A device's description comes from the sound server: never markup.
    m_deviceLabel->setTextFormat(Qt::PlainText);
    m_devices = m_host->createComboBox(QString(), nullptr);
    m_devices->setMinimumWidth(240);
    m_devices->setSizePolicy(QSizePolicy::Expanding, m_devices->sizePolicy().verticalPolicy());
    m_devices->setPlaceholderText(tr("none"));
    row->addStretch();
    row->addWidget(m_deviceLabel);
    row->addWidget(m_devices);
    row->addStretch();
    m_scene->addSceneWidget(m_deviceRow);
    connect(m_devices, &QComboBox::currentIndexChanged, this, &SpeakerTestGuiFrontend::onDeviceIndexChanged);

    m_action = new TestActionButton(m_scene, tr("Play"), host, QKeySequence(QStringLiteral("Ctrl+Shift+Space")));
    m_scene->addActionButton(m_action);
    connect(m_action, &TestActionButton::clicked, this, &SpeakerTestGuiFrontend::onActionClicked);
}

SpeakerTestGuiFrontend::~SpeakerTestGuiFrontend()
{
    // The scene is made without a parent, so it is deleted here; the device row and the action
    // button go with it as its children.
    delete m_scene;
}

// Sets up the page for a view, hands it to the host and records the view. The mask given to
// setButtons() covers Pass, Fail and Skip only. Within this method the Play/Stop button changes
// visibility just in the attach and attention views, so the later views rely on it being shown
// already.
void SpeakerTestGuiFrontend::show(OperatorView view)
{
    qCDebug(lcSpeaker) << "View requested" << view;
    constexpr int All = TestScene::PassButton | TestScene::FailButton | TestScene::SkipButton;
    constexpr int FailSkip = TestScene::FailButton | TestScene::SkipButton;
    switch (view) {
    // Returns before showScene(), so a page being hidden is not handed to the host again.
    case OperatorView::Hidden:
        m_scene->hide();
        m_view = view;
        return;
    case OperatorView::RequestAttachDevice:
        m_scene->setInstructions(tr("To start the test an audio playback device must be selected. If no audio "
                                    "devices are available please try reconnecting the audio device."));
        m_scene->setButtons(TestScene::SkipButton);
        m_action->hide();
        m_devices->setEnabled(true);
        break;
    case OperatorView::RequestOperatorAttention:
        m_scene->setInstructions(tr("Press 'Play' when you are ready to begin audio playback"));
        m_scene->setButtons(TestScene::SkipButton);
        m_action->show();
        m_devices->setEnabled(true);
        break;
    case OperatorView::PlaybackOngoing:
        m_scene->setInstructions(tr("Playing audio, please monitor the audio quality"));
        m_scene->setButtons(FailSkip);
        // The output is locked while sound plays; the views that follow playback unlock it.
        m_devices->setEnabled(false);
        break;
    case OperatorView::PlaybackFailed:
        m_scene->setInstructions(tr("Could not play audio at this time, would you like to retry?"));
        m_scene->setButtons(FailSkip);
        m_devices->setEnabled(true);
        break;
    case OperatorView::PlaybackStoppedByOperator:
        m_scene->setInstructions(tr("Playback has been stopped. Press 'Play' to retry audio playback."));
        m_scene->setButtons(All);
        m_devices->setEnabled(true);
        break;
    case OperatorView::ConfirmResult:
        m_scene->setInstructions(tr("Was the audio quality good? Press 'Play' to replay audio."));
        m_scene->setButtons(All);
        // Playback that ends without a click leaves the button reading "Stop", so its text is put
        // back here.
        m_action->setText(tr("Play"));
        m_devices->setEnabled(true);
        break;
    }
    m_host->showScene(m_scene);
    m_scene->show();
    m_view = view;
}

void SpeakerTestGuiFrontend::onAbort()
{
    m_scene->hide();
}

// One button has several meanings, and m_view picks the one that applies. The new text names the
// next click: in RequestOperatorAttention a click sends OperatorConfirmsAttention and the button
// turns to "Stop"; in PlaybackOngoing it sends OperatorRequestsStopPlaying and turns back to
// "Play".
void SpeakerTestGuiFrontend::onActionClicked()
{
    TestEvent event;
    QString text;
    switch (m_view) {
    case OperatorView::RequestOperatorAttention:
        event = OperatorConfirmsAttention;
        text = tr("Stop");
        break;
    case OperatorView::PlaybackOngoing:
        event = OperatorRequestsStopPlaying;
        text = tr("Play");
        break;
    case OperatorView::PlaybackFailed:
        event = OperatorRequestsReplay;
        text = tr("Play");
        break;
    case OperatorView::PlaybackStoppedByOperator:
    case OperatorView::ConfirmResult:
        event = OperatorRequestsReplay;
        text = tr("Stop");
        break;
    default:
        // Hidden and RequestAttachDevice end up here: nothing is emitted and the text stays.
        qCWarning(lcSpeaker) << "Play clicked during an invalid view" << m_view;
        return;
    }
    // Event and text are settled before this point, because a slot run by the emit can call show()
    // and change m_view.
    emit operatorAction(event);
    m_action->setText(text);
}

// Rebuilds the list and picks its first device, so an earlier choice is not kept. With one device
// the label names it and the box is hidden; with two or more the box is shown to choose from.
void SpeakerTestGuiFrontend::onDevicesUpdated(const QList<QAudioDevice>& devices)
{
    // Clearing a box that had a choice moves its index to -1, which reports a null device before
    // the new ones are added.
    m_devices->clear();
    for (const QAudioDevice& device : devices)
        m_devices->addItem(QIcon(), device.description(), QVariant::fromValue(device));
    if (devices.isEmpty()) {
        m_deviceLabel->setText(tr("No playback device found"));
        m_devices->hide();
        if (m_view == OperatorView::RequestAttachDevice)
            m_action->hide();
        return;
    }
    // With a placeholder text set, the box makes no choice of its own as items are added, so the
    // first is chosen here. This emits deviceSelected before the view below moves on.
    m_devices->setCurrentIndex(0);
    if (devices.size() == 1) {
        m_deviceLabel->setText(tr("Playback device: %1").arg(devices.first().description()));
        m_devices->hide();
    } else {
        m_deviceLabel->setText(tr("Playback device:"));
        m_devices->show();
    }
    // A device ends the wait for one; in the other views a new list leaves the view as it is.
    if (m_view == OperatorView::RequestAttachDevice)
        show(OperatorView::RequestOperatorAttention);
}

void SpeakerTestGuiFrontend::onDeviceIndexChanged()
{
    // Tooltips render text that looks like markup, so the name is escaped and angle brackets in it
    // show as typed.
    m_devices->setToolTip(Qt::convertFromPlainText(m_devices->currentText()));
    const QVariant data = m_devices->currentData();
    // Without a choice there is no data, and listeners get a default-built, null device.
    emit deviceSelected(data.isValid() ? data.value<QAudioDevice>() : QAudioDevice());
}

} // namespace zkq::vormish
