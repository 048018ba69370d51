#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// The python3-websockets listener of tests/support/websocket_listener.py on 127.0.0.1,
// independent of our code: it records each connection's text frames. It can be stopped
// and started again on the same port, and can drop its connections.
class WebSocketListener {
public:
    struct Frame {
        int connection = 0; // counted from 1 over starts
        QString text;
    };

    // Picks a free port; the listener is not running until Start.
    WebSocketListener();
    ~WebSocketListener();

    WebSocketListener(const WebSocketListener&) = delete;
    WebSocketListener& operator=(const WebSocketListener&) = delete;

    bool Start();
    // From the next Start on, every connection is first sent one binary message of
    // bytes, in frames of frameBytes.
    void SendOnConnect(qint64 bytes, qint64 frameBytes)
    {
        m_sendBytes = bytes;
        m_frameBytes = frameBytes;
    }
    // The close codes of the connections that ended, with SendOnConnect in effect.
    QList<int> CloseCodes() const;
    void Stop();
    // Closes every open connection; the listener goes on.
    void Drop();
    QString Url() const; // "ws://127.0.0.1:<port>"
    quint16 Port() const { return m_port; }
    QList<Frame> Frames() const;
    // Waits until at least count frames were received.
    bool WaitForFrames(int count, int timeoutMs) const;

private:
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_process;
    qint64 m_sendBytes = 0;
    qint64 m_frameBytes = 0;
};
