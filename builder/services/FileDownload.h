#pragma once

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>

// Fetches one https URL into one file for a caller without an event loop of its own. The
// object must live on the thread that calls wait(). The image it fetches is booted on
// other computers, so nothing but https with a checked certificate is fetched.
class FileDownload : public QObject {
    Q_OBJECT
public:
    // A transfer that sends no data for this long has stalled.
    static constexpr std::chrono::milliseconds DefaultStallLimit = std::chrono::seconds(60);

    // Starts the download at once; another scheme than https fails it at once.
    FileDownload(const QUrl& url, const QString& filePath, QObject* parent = nullptr,
                 std::chrono::milliseconds stallLimit = DefaultStallLimit);
    ~FileDownload() override;

    // Processes this thread's events until the download ends; true when it succeeded.
    // False as well after the stall limit without data, or as soon as the thread is asked
    // to stop (QThread::requestInterruption), the partial file then left as it is.
    bool wait();

signals:
    // The whole response is in the file and the file is closed.
    void downloaded();
    void downloadError(QNetworkReply::NetworkError error);

private slots:
    void onFinished(QNetworkReply* reply);
    void onReadyRead();

private:
    void failLocally();

    QNetworkAccessManager m_manager;
    QNetworkReply* m_reply = nullptr;
    QFile m_file;
    QByteArray m_chunk;
    bool m_finished = false;
    bool m_failed = false;
};
