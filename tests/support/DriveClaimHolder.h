#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

#include <string>

// Another program of the suite on the test's machine (drive_claim_holder), holding the claim
// on one drive until End or its destruction.
class DriveClaimHolder {
public:
    explicit DriveClaimHolder(const std::string& drive)
    {
        process.setProgram(QStringLiteral(DRIVE_CLAIM_HOLDER));
        process.setArguments({ QString::fromStdString(drive) });
        process.start();
    }
    ~DriveClaimHolder()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(30000))
            process.kill();
        process.waitForFinished();
    }
    DriveClaimHolder(const DriveClaimHolder&) = delete;
    DriveClaimHolder& operator=(const DriveClaimHolder&) = delete;

    // Its first line: "held", or "refused" and who holds the drive.
    QString Answer()
    {
        const QDeadlineTimer deadline(30000);
        while (!process.canReadLine() && !deadline.hasExpired() && process.state() != QProcess::NotRunning)
            process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    // Ends it the way it ends by itself; true once it has.
    bool End()
    {
        process.closeWriteChannel();
        return process.waitForFinished(30000);
    }
    qint64 Pid() const { return process.processId(); }

    QProcess process;
};
