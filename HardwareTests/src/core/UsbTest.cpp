/*
 * Lets the operator judge the USB ports while a listener thread reports what is plugged in. Events
 * move the test from NotRunning through Waiting to Testing, and the listener starts only once the
 * operator confirms. Ports it adds pass through the test, which turns each into a result detail
 * and hands it on, while updates go straight to the frontend. abort, stopAndHide and the
 * destructor wait for the thread to end.
 */
#include "HardwareTests/src/core/UsbTest.h"

#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestLogging.h"
#include "HardwareTests/src/core/UsbStandard.h"
#include "common/Platform/UsbListener.h"

namespace zkq::vormish {

using Common::Platform::UsbListener;
using Common::Platform::UsbPort;
using UsbEvent = UsbTestFrontend::TestEvent;
using UsbView = UsbTestFrontend::OperatorView;

UsbTest::UsbTest(UsbTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent)
    : ITest(parent)
    , m_frontend(frontend)
{
    qRegisterMetaType<Common::Platform::UsbPort>();
    connect(m_frontend, &UsbTestFrontend::operatorAction, this, &UsbTest::onTestEvent);
    connect(this, &UsbTest::sceneRequested, m_frontend, &UsbTestFrontend::show);
    connect(this, &ITest::aborted, m_frontend, &UsbTestFrontend::onAbort);
    connect(this, &UsbTest::portInfoAdded, m_frontend, &UsbTestFrontend::onPortInfoAdded);
    readDefaultAction(settings);
}

UsbTest::~UsbTest()
{
    // Comes first because the listener, as it ends, writes to m_listener from its own thread, so
    // this object must outlive it.
    stopListening();
    m_frontend->deleteLater();
}

void UsbTest::start(bool force)
{
    resetResults();
    emit started();
    auto& features = HardwareFeatures::instance();
    // Either kind of port is enough to run the test; it is skipped only when both are missing and
    // the run isn't forced.
    if (!force && !features.supports(HardwareFeatures::UsbPorts)
        && !features.supports(HardwareFeatures::UsbPortsSecondary)) {
        qCDebug(lcUsbPorts) << "Skipping usb port test - Not supported on this device";
        addNote(tr("Note"), tr("Test not supported on this device"));
        finish(defaultResult());
        return;
    }
    onTestEvent(UsbEvent::TestStarted);
}

void UsbTest::abort()
{
    stopListening();
    m_state = State::NotRunning;
    emit aborted();
}

void UsbTest::stopAndHide()
{
    stopListening();
    m_state = State::NotRunning;
    emit sceneRequested(UsbView::Hidden);
}

void UsbTest::onTestEvent(UsbEvent action)
{
    qCDebug(lcUsbPorts) << "Test event" << action << "in state" << m_state;
    if (action == UsbEvent::OperatorSkipsTest) {
        finish(Skipped);
        return;
    }
    switch (m_state) {
    case State::NotRunning:
        if (action == UsbEvent::TestStarted) {
            emit sceneRequested(UsbView::WaitingForStart);
            m_state = State::Waiting;
            return;
        }
        break;
    case State::Waiting:
        if (action == UsbEvent::OperatorConfirmsStart) {
            startListening();
            emit sceneRequested(UsbView::WaitingForInput);
            m_state = State::Testing;
            return;
        }
        break;
    case State::Testing:
        if (action == UsbEvent::OperatorFailsTest) {
            finish(Fail);
            return;
        }
        if (action == UsbEvent::OperatorPassesTest) {
            finish(Pass);
            return;
        }
        break;
    default:
        qCWarning(lcUsbPorts) << "Invalid state " << m_state;
        return;
    }
    qCWarning(lcUsbPorts) << "Invalid action in state " << m_state << "action" << action;
}

void UsbTest::onListenerPortAdded(UsbPort port)
{
    // For example, standard 3 gives the type "USB 3" and the speed "5000", while standard 0 gives
    // "Unknown" and "1".
    emit detailAdded({ { TestDetailKeys::UsbType, usbStandardName(port.standard) },
                       { TestDetailKeys::UsbSpeed, QString::number(usbStandardSpeed(port.standard)) },
                       { TestDetailKeys::UsbVendor, port.vendor },
                       { TestDetailKeys::UsbProduct, port.product } });
    emit portInfoAdded(port);
}

void UsbTest::startListening()
{
    auto* listener = new UsbListener;
    listener->SetPause(m_listenerPause);
    m_listener = listener;
    connect(listener, &UsbListener::portInfoAdded, this, &UsbTest::onListenerPortAdded, Qt::QueuedConnection);
    connect(listener, &UsbListener::portInfoUpdated, m_frontend, &UsbTestFrontend::onPortInfoUpdated,
            Qt::QueuedConnection);
    // On the listener's thread as it ends; the object itself goes on its own (this) thread.
    connect(
        listener, &QThread::finished, listener,
        [this, listener] {
            // The exchange clears m_listener only if it still holds this listener, so a newer one
            // is kept. It overwrites expected on a mismatch, hence the local copy.
            UsbListener* expected = listener;
            m_listener.compare_exchange_strong(expected, nullptr);
        },
        Qt::DirectConnection);
    // Queued, since the listener object belongs to the thread that created it and not to the one
    // it runs.
    connect(listener, &QThread::finished, listener, &QObject::deleteLater, Qt::QueuedConnection);
    listener->start(QThread::InheritPriority);
    // The recorded start is the operator's confirmation, not the call of start().
    setDetail(TestDetailKeys::StartTime, currentIsoTime());
}

// m_listener is not cleared here: the finished handler has done that by the time wait returns. The
// local pointer stays valid meanwhile, because the deferred deletion needs this thread's event
// loop, which can't run during the wait.
void UsbTest::stopListening()
{
    UsbListener* listener = m_listener.load();
    if (listener && listener->isRunning()) {
        listener->requestInterruption();
        listener->wait();
    }
}

} // namespace zkq::vormish
