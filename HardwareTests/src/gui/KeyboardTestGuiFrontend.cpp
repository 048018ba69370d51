/*
 * Joins a scene with the on-screen keyboard to the operator's choices in a keyboard test. show()
 * prepares instructions, buttons and keyboard for a view. While m_capturing is set and the scene
 * is visible, eventFilter(), installed on the whole application, turns key presses and releases
 * into testKey() calls instead of letting them reach a widget. The keyboard answers with
 * keyEventCaptured, which scrolls the key into view. The click handlers check m_view before they
 * pass the operator's action on as a signal, so show() has to record the view.
 */
#include "HardwareTests/src/gui/KeyboardTestGuiFrontend.h"

#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/core/TestSettingKeys.h"
#include "HardwareTests/src/gui/GreedyScrollArea.h"
#include "HardwareTests/src/gui/KeyWidget.h"
#include "HardwareTests/src/gui/KeyboardWidget.h"
#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

#include <QApplication>
#include <QKeyEvent>

namespace zkq::vormish {

namespace {

// Pixels kept free around a captured key when the scroll area moves to it, so that its
// surroundings show too.
constexpr int KeyMargin = 50;

} // namespace

KeyboardTestGuiFrontend::KeyboardTestGuiFrontend(VormishGuiTestDecorator* host, const QMap<QString, QVariant>& settings)
    : KeyboardTestFrontend(nullptr)
    , m_host(host)
    , m_scene(new TestScene(host))
{
    connect(m_scene, &TestScene::passClicked, this, &KeyboardTestGuiFrontend::onPassClicked);
    connect(m_scene, &TestScene::failClicked, this, &KeyboardTestGuiFrontend::onFailClicked);
    connect(m_scene, &TestScene::skipClicked, this, &KeyboardTestGuiFrontend::onSkipClicked);
    m_start = new TestActionButton(m_scene, tr("Start"), host, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space));
    m_scene->addActionButton(m_start);
    connect(m_start, &TestActionButton::clicked, this, &KeyboardTestGuiFrontend::onStartClicked);

    m_scrollArea = new GreedyScrollArea(m_scene);
    m_keyboard = new KeyboardWidget(host);
    m_keyboard->setConfigurable(true);
    connect(m_keyboard, &KeyboardWidget::keyEventCaptured, this, &KeyboardTestGuiFrontend::onKeyEventCaptured);
    m_scrollArea->setWidget(m_keyboard);
    m_scrollArea->setWidgetResizable(true);
    // Both setters take known words only and cause a rebuild by themselves only if the choice
    // changes; the explicit rebuild below runs with both settings in place.
    m_keyboard->setFormFactor(settings.value(TestSettingKeys::KeyboardFormFactor, QStringLiteral("full")).toString());
    m_keyboard->setLanguage(settings.value(TestSettingKeys::KeyboardLanguage, QStringLiteral("us")).toString());
    m_keyboard->rebuild();
    m_keyboard->setConfigurable(true);
    m_scene->addSceneWidget(m_scrollArea);
    // A filter on the application object sees an event before the widget it is meant for.
    qApp->installEventFilter(this);
}

KeyboardTestGuiFrontend::~KeyboardTestGuiFrontend()
{
    qApp->removeEventFilter(this);
    // m_scene is null if the host has already deleted the scene, and deleting null does nothing.
    delete m_scene;
}

void KeyboardTestGuiFrontend::show(OperatorView view)
{
    qCDebug(lcKeyboard) << "View requested" << view;
    switch (view) {
    // Returns before showScene(), so hiding doesn't bring the scene forward. m_capturing may still
    // be set here, but eventFilter() also asks whether the scene is visible.
    case OperatorView::Hidden:
        m_keyboard->setConfigurable(true);
        m_scene->hide();
        m_view = view;
        return;
    case OperatorView::RequestOperatorAttention:
        m_scene->setInstructions(tr("Press 'Start' when you are ready to test the keyboard"));
        m_scene->setButtons(TestScene::SkipButton);
        m_start->show();
        break;
    case OperatorView::Listening:
        m_scene->setInstructions(tr("Press each key on the keyboard, ensuring that the keystroke is detected"));
        m_scene->setButtons(TestScene::PassButton | TestScene::FailButton | TestScene::SkipButton);
        // Taken while Start still shows, so that its shortcut only logs from now on.
        m_shortcutButtons = m_scene->visibleActionButtons();
        m_start->hide();
        // Turns the keys from disabled to untested before the first press can be captured.
        m_keyboard->setConfigurable(false);
        m_keyboard->setFocus();
        m_capturing = true;
        break;
    default:
        qCWarning(lcKeyboard) << "Invalid view requested " << view;
        break;
    }
    m_host->showScene(m_scene);
    m_scene->show();
    m_view = view;
}

void KeyboardTestGuiFrontend::onAbort()
{
    m_capturing = false;
    m_scene->hide();
}

void KeyboardTestGuiFrontend::onKeyEventCaptured(KeyWidget* keyWidget)
{
    if (keyWidget)
        m_scrollArea->ensureWidgetVisible(keyWidget, KeyMargin, KeyMargin);
}

bool KeyboardTestGuiFrontend::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return KeyboardTestFrontend::eventFilter(watched, event);
    if (!m_capturing || !m_scene || !m_scene->isVisible())
        return KeyboardTestFrontend::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // Taken as typing: no shortcut of the application fires, the key arrives as a press.
        event->accept();
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    if (type == QEvent::KeyRelease) {
        m_keyboard->testKey(Qt::Key(key->key()), modifiers, KeyState::Tested);
        return true;
    }
    // With the override accepted, the buttons' shortcuts arrive as plain presses, so they are
    // matched here by key once Ctrl and Shift are held. For Ctrl+Shift+Space, sequence[0].key() is
    // Key_Space and Start's clicked is emitted, which onStartClicked() merely logs while
    // listening.
    if (modifiers.testFlag(Qt::ShiftModifier) && modifiers.testFlag(Qt::ControlModifier)) {
        // A copy: a click may end the test and empty the list.
        const QList<TestActionButton*> buttons = m_shortcutButtons;
        for (TestActionButton* button : buttons) {
            const QKeySequence sequence = button->shortcut();
            if (!sequence.isEmpty() && sequence[0].key() == Qt::Key(key->key()))
                emit button->clicked();
        }
    }
    // Reached after a matching shortcut too, so the Space of that example is also tested as a key.
    m_keyboard->testKey(Qt::Key(key->key()), modifiers, KeyState::Active);
    return true;
}

void KeyboardTestGuiFrontend::onStartClicked()
{
    if (m_view == OperatorView::RequestOperatorAttention)
        emit operatorAction(TestEvent::OperatorConfirmsAttention);
    else
        qCWarning(lcKeyboard) << "Start clicked during an invalid view: " << m_view;
}

void KeyboardTestGuiFrontend::onSkipClicked()
{
    if (m_view != OperatorView::RequestOperatorAttention && m_view != OperatorView::Listening) {
        qCWarning(lcKeyboard) << "Skip clicked during an invalid view: " << m_view;
        return;
    }
    // Cleared before the signal, so that a slot called directly by it already finds the capture
    // ended and later keys go to their widgets again.
    m_capturing = false;
    emit operatorAction(TestEvent::OperatorSkipsTest);
}

void KeyboardTestGuiFrontend::onPassClicked()
{
    if (m_view != OperatorView::Listening) {
        qCWarning(lcKeyboard) << "Pass clicked during an invalid view: " << m_view;
        return;
    }
    m_capturing = false;
    emit operatorAction(TestEvent::OperatorChoosesToPass);
}

void KeyboardTestGuiFrontend::onFailClicked()
{
    if (m_view != OperatorView::Listening) {
        qCWarning(lcKeyboard) << "Fail clicked during an invalid view: " << m_view;
        return;
    }
    m_capturing = false;
    emit operatorAction(TestEvent::OperatorChoosesToFail);
}

} // namespace zkq::vormish
