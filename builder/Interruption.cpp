#include "builder/Interruption.h"

#include "builder/services/RunFolders.h"

#include <QDebug>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Watched[] = { SIGINT, SIGTERM, SIGHUP };

// The pipe from the handler to the event loop: a handler may only write.
int pipeEnds[2] = { -1, -1 };
std::atomic<int> firstSignal { 0 };

void OnSignal(int signal)
{
    const int saved = errno;
    int expected = 0;
    firstSignal.compare_exchange_strong(expected, signal);
    const char byte = char(signal);
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

Interruption::Interruption(std::function<void()> onSignal, QObject* parent)
    : QObject(parent)
    , m_onSignal(std::move(onSignal))
{
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qDebug() << "No interruption watch: no pipe";
        return;
    }
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Interruption::onReadable);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : Watched)
        ::sigaction(signal, &action, nullptr);
}

Interruption::~Interruption()
{
    for (const int signal : Watched)
        std::signal(signal, SIG_DFL);
    for (int& end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

int Interruption::received()
{
    return firstSignal.load();
}

void Interruption::endAsReceived()
{
    const int signal = received();
    if (signal == 0)
        return;
    RunFolders::removeHeld();
    std::signal(signal, SIG_DFL);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

void Interruption::onReadable()
{
    char bytes[16];
    ssize_t count = 0;
    while (true) {
        const ssize_t read = ::read(pipeEnds[0], bytes, sizeof bytes);
        if (read <= 0)
            break;
        count += read;
    }
    if (count == 0)
        return;
    static int seen = 0;
    seen += int(count);
    if (seen == 1) {
        qDebug() << "Interrupted by signal" << received() << "- stopping the build";
        if (m_onSignal)
            m_onSignal();
        return;
    }
    // A second signal: the user will not wait for the cancel path.
    qDebug() << "Interrupted again - ending at once";
    endAsReceived();
}
