#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Common::Trust {

// A loopback TCP listener that takes only the connections this process opened itself. Any
// user here may connect to a loopback port, and a listen queue filled by another's
// connections drops the handshake of this process's own: so every connection is taken at
// once, on a thread of its own that nothing of the owner's slows, and one whose other end is
// not a socket this process holds is reset there and then. The kernel tells the socket at
// the other end of a loopback connection, with its inode; this process's descriptors tell
// whether it is one of them.
class OwnClientListener {
public:
    OwnClientListener() = default;
    ~OwnClientListener();
    OwnClientListener(const OwnClientListener&) = delete;
    OwnClientListener& operator=(const OwnClientListener&) = delete;

    // Listens on a free port of 127.0.0.1 and starts taking connections; ready is called on
    // the listener's thread whenever connections of this process wait in TakeAccepted. False,
    // with why, when no port could be had or the kernel cannot tell whose a connection is.
    bool Listen(std::function<void()> ready, QString* why);
    quint16 Port() const { return m_port; }
    // The connected descriptors of this process's own clients, in the order they came; the
    // caller owns them.
    std::vector<int> TakeAccepted();
    // How many connections of others were reset so far.
    quint64 Refused() const { return m_refused.load(); }
    // Stops taking connections and closes the port; connections not yet taken are closed.
    void Close();

    // Whether the other end of the connected loopback socket fd is a socket this process
    // holds; false too when that cannot be told.
    static bool PeerIsOwnProcess(int fd);

private:
    void Run();

    int m_listener = -1;
    int m_wake = -1; // an eventfd that ends the thread
    quint16 m_port = 0;
    std::function<void()> m_ready;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<int> m_accepted;
    std::atomic<quint64> m_refused { 0 };
    std::atomic<bool> m_stopping { false };
};

} // namespace Common::Trust
