/*
 * Puts the USB port test in front of the operator and turns button presses into operatorAction
 * signals. One scene, created on the host, carries the instructions, the Start button and a
 * scrolling list of port rows; show() switches it between views. Rows arrive through
 * onPortInfoAdded, are refreshed by id through onPortInfoUpdated and are thrown away together in
 * onAbort. The layout and m_ports describe the same rows, so code that changes one has to change
 * the other.
 */
#include "HardwareTests/src/gui/UsbTestGuiFrontend.h"

#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/gui/TestActionButton.h"
#include "HardwareTests/src/gui/TestIcons.h"
#include "HardwareTests/src/gui/TestScene.h"
#include "HardwareTests/src/gui/UsbPortWidget.h"
#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace zkq::vormish {

namespace {

constexpr int ListWidth = 300;
constexpr int RowWidth = 240;

} // namespace

UsbTestGuiFrontend::UsbTestGuiFrontend(VormishGuiTestDecorator* host)
    : UsbTestFrontend(nullptr)
    , m_host(host)
    , m_scene(new TestScene(host))
{
    m_start = new TestActionButton(m_scene, tr("Start"), host, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space));
    // Start hides itself before the signal goes out, because the WaitingForInput view does not
    // touch the button; only WaitingForStart shows it again.
    connect(m_start, &TestActionButton::clicked, this, [this] {
        m_start->hide();
        emit operatorAction(TestEvent::OperatorConfirmsStart);
    });
    m_scene->addActionButton(m_start);
    m_scene->setImage(TestIcons::Usb);
    m_scrollArea = host->createScrollArea(m_scene);
    m_scrollArea->setMinimumWidth(ListWidth);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No parent is given here: setWidget() makes the scroll area the owner of the list widget, and
    // the layout belongs to that widget in turn.
    m_portWidget = new QWidget;
    m_portLayout = new QVBoxLayout(m_portWidget);
    m_scrollArea->setWidget(m_portWidget);
    m_scene->addSceneWidget(m_scrollArea);
    connect(m_scene, &TestScene::passClicked, this, [this] {
        emit operatorAction(TestEvent::OperatorPassesTest);
    });
    connect(m_scene, &TestScene::failClicked, this, [this] {
        emit operatorAction(TestEvent::OperatorFailsTest);
    });
    connect(m_scene, &TestScene::skipClicked, this, [this] {
        emit operatorAction(TestEvent::OperatorSkipsTest);
    });
}

UsbTestGuiFrontend::~UsbTestGuiFrontend()
{
    delete m_scene;
}

void UsbTestGuiFrontend::show(OperatorView view)
{
    qCDebug(lcUsbPorts) << "View requested" << view;
    switch (view) {
    case OperatorView::Hidden:
        m_scene->hide();
        m_view = view;
        return;
    case OperatorView::WaitingForStart:
        m_scene->setInstructions(tr("Before beginning the test, please remove all USB devices attached\nto the "
                                    "machine. When ready, press 'Begin' to start the test."));
        m_scene->setButtons(TestScene::SkipButton);
        m_scene->setImageVisible(true);
        m_start->show();
        break;
    case OperatorView::WaitingForInput:
        m_scene->setInstructions(tr("Slowly insert and remove a USB device from each individual USB port.\nOnce all "
                                    "ports have been tested, press 'Pass' or 'Fail' depending on\nthe functionality "
                                    "and information observed."));
        m_scene->setImageVisible(false);
        m_scene->setButtons(TestScene::PassButton | TestScene::FailButton | TestScene::SkipButton);
        break;
    }
    m_host->showScene(m_scene);
    m_scene->show();
    m_view = view;
}

void UsbTestGuiFrontend::onAbort()
{
    m_scene->hide();
    // takeAt() hands over the item but not the widget in it, so both are deleted. Spacers have no
    // widget, and deleting null does nothing.
    while (QLayoutItem* item = m_portLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_portLayout->addSpacing(RowSpacing);
    m_portLayout->addStretch();
    // The rows are gone by now; keeping their pointers would let a later update reach a deleted
    // widget.
    m_ports.clear();
}

void UsbTestGuiFrontend::onPortInfoAdded(Common::Platform::UsbPort port)
{
    auto* row = new UsbPortWidget(port);
    row->setMinimumWidth(RowWidth);
    // The trailing stretch stays last.
    if (m_portLayout->count() > 0)
        delete m_portLayout->takeAt(m_portLayout->count() - 1);
    // From an empty layout, two ports give row, gap, row, gap, stretch; the stretch keeps the rows
    // at the top.
    m_portLayout->addWidget(row);
    m_portLayout->addSpacing(RowSpacing);
    m_portLayout->addStretch();
    m_ports.insert(port.portId, row);
}

void UsbTestGuiFrontend::onPortInfoUpdated(Common::Platform::UsbPort port)
{
    // An id that has no row gives null from value(), and the update is dropped.
    if (UsbPortWidget* row = m_ports.value(port.portId))
        row->updatePort(port);
}

} // namespace zkq::vormish
