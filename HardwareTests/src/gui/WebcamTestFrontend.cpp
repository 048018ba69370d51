/*
 * Shows the webcam test to the operator and passes button presses on as operatorAction. show()
 * sets text and buttons for a view and stores it in m_view; the click handlers read m_view and
 * pass on only what fits the view, logging the rest. The snapshot label is created by
 * showSnapshot() and put on the scene by the ViewSnapshot view, so a picture has to be delivered
 * before that view is requested.
 */
#include "HardwareTests/src/gui/WebcamTestFrontend.h"

#include "HardwareTests/src/gui/GuiTestLogging.h"
#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

#include <QLabel>
#include <QPixmap>

namespace zkq::vormish {

WebcamTestFrontend::WebcamTestFrontend(VormishGuiTestDecorator* host)
    : QObject(nullptr)
    , m_host(host)
    , m_scene(new TestScene(host))
{
    m_scene->setImage(TestIcons::Webcam);
    connect(m_scene, &TestScene::passClicked, this, &WebcamTestFrontend::onPassClicked);
    connect(m_scene, &TestScene::failClicked, this, &WebcamTestFrontend::onFailClicked);
    connect(m_scene, &TestScene::skipClicked, this, &WebcamTestFrontend::onSkipClicked);
    m_start = new TestActionButton(m_scene, tr("Start"), host, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space));
    m_scene->addActionButton(m_start);
    connect(m_start, &TestActionButton::clicked, this, &WebcamTestFrontend::onStartClicked);
}

WebcamTestFrontend::~WebcamTestFrontend()
{
    // The label is the scene's once shown; the scene takes it along.
    if (m_snapshot && !m_snapshot->parent())
        delete m_snapshot;
    // Comes after the label check, because deleting the scene takes a shown label with it and
    // leaves m_snapshot pointing at nothing.
    delete m_scene;
}

void WebcamTestFrontend::show(OperatorView view)
{
    qCDebug(lcWebcam) << "View requested" << view;
    switch (view) {
    // Hiding returns from inside the switch; the calls after it would show the scene again.
    case Hidden:
        m_scene->hide();
        m_view = view;
        return;
    case RequestOperatorAttention:
        m_scene->setInstructions(tr("A snapshot will be taken automatically when the webcam is opened. Check the "
                                    "quality of the snapshot."));
        m_scene->setButtons(TestScene::SkipButton);
        m_scene->setImage(TestIcons::Webcam);
        m_start->show();
        break;
    case TakingSnapshot:
        m_scene->setInstructions(tr("Taking snapshot..."));
        m_scene->setButtons(TestScene::FailButton | TestScene::SkipButton);
        m_start->hide();
        break;
    case ViewSnapshot:
        m_scene->setInstructions(tr("Is the quality of the snapshot sufficient?"));
        m_scene->setButtons(TestScene::PassButton | TestScene::FailButton);
        m_start->hide();
        // Null until a first picture has arrived; the view then shows only the question.
        if (m_snapshot)
            m_scene->addSceneWidget(m_snapshot);
        break;
    case FailedSnapshot:
        m_scene->setInstructions(tr("Failed to take a snapshot."));
        m_scene->setButtons(TestScene::FailButton);
        m_start->hide();
        break;
    }
    m_host->showScene(m_scene);
    m_scene->show();
    m_view = view;
}

void WebcamTestFrontend::showSnapshot(const QImage& image)
{
    // The label is kept, and a later picture only replaces its pixmap.
    if (!m_snapshot) {
        m_snapshot = new QLabel;
        m_snapshot->setObjectName(QStringLiteral("webcamSnapshot"));
        m_snapshot->setAlignment(Qt::AlignCenter);
    }
    // Fits the whole picture into the box without distortion: 1600 by 800 becomes 440 by 220, and
    // 640 by 480 fills 440 by 330. A smaller picture is enlarged likewise.
    m_snapshot->setPixmap(
        QPixmap::fromImage(image.scaled(SnapshotWidth, SnapshotHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void WebcamTestFrontend::onAbort()
{
    m_scene->hide();
}

void WebcamTestFrontend::onStartClicked()
{
    // m_view decides here, not the button's visibility, so a late click in another view is logged
    // and dropped.
    if (m_view == RequestOperatorAttention)
        emit operatorAction(OperatorConfirmsAttention);
    else
        qCWarning(lcWebcam) << "Start clicked in an invalid view" << m_view;
}

void WebcamTestFrontend::onSkipClicked()
{
    if (m_view == RequestOperatorAttention)
        emit operatorAction(OperatorSkipsTest);
    else
        qCWarning(lcWebcam) << "Skip clicked in an invalid view" << m_view;
}

void WebcamTestFrontend::onPassClicked()
{
    // A pass counts only with the snapshot in view, since there is nothing to judge before.
    if (m_view == ViewSnapshot)
        emit operatorAction(OperatorChoosesToPass);
    else
        qCWarning(lcWebcam) << "Pass clicked in an invalid view" << m_view;
}

void WebcamTestFrontend::onFailClicked()
{
    if (m_view == TakingSnapshot || m_view == ViewSnapshot || m_view == FailedSnapshot)
        emit operatorAction(OperatorChoosesToFail);
    else
        qCWarning(lcWebcam) << "Fail clicked in an invalid view" << m_view;
}

} // namespace zkq::vormish
