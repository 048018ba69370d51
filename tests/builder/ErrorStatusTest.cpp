#include "builder/ErrorStatus.h"

#include "support/WaitUntil.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The whole table, as the console and the wizard show it.
const std::pair<qint32, const char*> FixedTexts[] = {
    { 1, "Failed performing operation on data package" },
    { 2, "Architecture not supported" },
    { 3, "Invalid parameter provided" },
    { 4, "Invalid resource" },
    { 5, "Failed to update application resource" },
    { 6, "Failed to extract resource from application" },
    { 7, "Entry is not a directory" },
    { 8, "Directory doesn't exist" },
    { 9, "Failed to create directory" },
    { 10, "Entry is not a file" },
    { 11, "File doesn't exist" },
    { 12, "File is not of a supported type" },
    { 13, "Failed to open file" },
    { 14, "Failed to read file" },
    { 15, "Failed to copy file" },
    { 16, "Failed to remove file" },
    { 17, "Unable to mount build tool" },
    { 18, "Unable to unmount build tool" },
    { 19, "Unable to start build tool session" },
    { 20, "Unable to end build tool session" },
    { 21, "Unable to embed driver" },
    { 22, "Unable to embed feature package" },
    { 23, "Unable to extract driver(s) from package" },
    { 24, "Unknown build source selected" },
    { 25, "Build source is not available" },
    { 26, "Image source is not allowed by product configuration" },
    { 27, "Failed copying ADK file(s)" },
    { 28, "WinRE partition not found" },
    { 29, "Failed to download WIM file from URL" },
    { 30, "Failed copying WIM file(s)" },
    { 31, "Unknown build destination selected" },
    { 32, "Build destination is not available" },
    { 33, "Failed copying file(s) to USB device" },
    { 34, "Failed to properly format USB device" },
    { 35, "One or more USB devices failed to be created" },
    { 36, "Bootloaders are not available" },
    { 37, "Error encountered during the ISO image creation process" },
    { 38, "Failed to export file(s) to build image" },
    { 39, "Unable to properly configure build image" },
    { 40, "Failed to edit registry" },
    { 41, "Error encountered while editing Boot Configuration Data" },
    { 42, "Mismatched kernel version detected" },
    { 43, "PE file could not be parsed for dependency scanning" },
    { 44, "Unresolvable PE dependency detected" },
    { 45, "System error encountered" },
    { 46, "No boot image is carried for the medium's architecture" },
    { -1, "Unknown error encountered" },
};

// Sends what a build sends, from its own thread.
class StatusSender : public QObject {
    Q_OBJECT
signals:
    void fatalErrorOccurred(ErrorStatus status);
    void buildExceptionsOccurred(QList<ErrorStatus> exceptions);
};

} // namespace

TEST(ErrorStatus, EveryCodeWithAndWithoutItsDetail)
{
    for (const auto& [code, text] : FixedTexts) {
        const ErrorStatus status(code, "C:\\image\\boot.wim");
        EXPECT_EQ(status.message(false), text) << code;
        EXPECT_EQ(status.message(true), QString(text) + ": C:\\image\\boot.wim") << code;
        EXPECT_EQ(ErrorStatus(code, QString()).message(true), text) << code;
    }
}

TEST(ErrorStatus, CodesWithoutTextAndDetailsKeptWhole)
{
    EXPECT_EQ(ErrorStatus().message(true), "");
    EXPECT_EQ(ErrorStatus().message(false), "");
    for (const qint32 code : { 0, 47, -2, 1000 }) {
        EXPECT_EQ(ErrorStatus(code, "x").message(true), ": x") << code;
        EXPECT_EQ(ErrorStatus(code, "x").message(false), "") << code;
    }
    // A system message keeps its line break; a detail with placeholders stays as it is.
    EXPECT_EQ(ErrorStatus(45, "Access is denied.\r\n").message(true),
              "System error encountered: Access is denied.\r\n");
    EXPECT_EQ(ErrorStatus(13, "100%1 %2.txt").message(true), "Failed to open file: 100%1 %2.txt");
}

TEST(ErrorStatus, StatusAndListCrossThreadsInQueuedSignals)
{
    ErrorStatus::registerMetaTypes();
    QThread thread;
    StatusSender sender;
    sender.moveToThread(&thread);
    ErrorStatus fatal;
    QList<ErrorStatus> exceptions;
    QObject receiver;
    QObject::connect(
        &sender, &StatusSender::fatalErrorOccurred, &receiver,
        [&](ErrorStatus status) {
            EXPECT_EQ(QThread::currentThread(), receiver.thread());
            fatal = status;
        },
        Qt::QueuedConnection);
    QObject::connect(
        &sender, &StatusSender::buildExceptionsOccurred, &receiver,
        [&](QList<ErrorStatus> list) {
            exceptions = list;
        },
        Qt::QueuedConnection);
    thread.start();
    QMetaObject::invokeMethod(&sender, [&] {
        emit sender.fatalErrorOccurred(ErrorStatus(39, "X:\\Corvane\\qjv-options.cfg"));
        emit sender.buildExceptionsOccurred({ ErrorStatus(21, "a.inf"), ErrorStatus(-1, QString()) });
    });
    EXPECT_TRUE(WaitUntil([&] {
        return exceptions.size() == 2;
    }));
    thread.quit();
    thread.wait();
    EXPECT_EQ(fatal.code, 39);
    EXPECT_EQ(fatal.detail, "X:\\Corvane\\qjv-options.cfg");
    EXPECT_EQ(exceptions.at(0).message(true), "Unable to embed driver: a.inf");
    EXPECT_EQ(exceptions.at(1).code, -1);
}

#include "ErrorStatusTest.moc"
