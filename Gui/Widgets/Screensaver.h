#pragma once

#include "Gui/Widgets/IOverlay.h"
#include "datastructs/Operation.h"
#include "datastructs/WipeProgress.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <vector>

class Options;

// The status board shown over the window while the operator is idle, to be read from
// across the room: one ring with the overall percentage and the time left while drives
// are being worked on, one large mark once all have finished, the counters, overheating
// and the remote-session notice. It keeps its own copy of the progress, also while
// hidden, and draws everything itself; input on it is the central widget's business.
class Screensaver : public IOverlay {
public:
    enum ScreensaverState {
        Idle = 1,
        Running = 2,
        FinishedWithCancellations = 4,
        FinishedSuccessfully = 5,
        FinishedWithFailures = 6,
    };

    explicit Screensaver(const Options& options, QWidget* parent = nullptr);
    ~Screensaver() override;

    void SetSessionIdentifier(int identifier);
    void OnUpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets);
    void OnDeviceOperationFinished(Common::DataStructs::Operation operation);
    bool HasContent() const;

    // "%1 m %2 s" below an hour, else "%1 h %2 m %3 s".
    static QString FormatRemainingTime(std::int64_t seconds);

    ScreensaverState State() const { return state_; }
    double OverallPercent() const { return overallPercent_; }
    std::int64_t SecondsRemaining() const { return secondsRemaining_; }
    bool IsOverheating() const { return overheating_; }
    bool HasWarning() const { return warning_; }
    bool IsRemote() const { return remote_; }
    int SessionIdentifier() const { return sessionIdentifier_; }
    const QString& Title() const { return title_; }
    QString PercentText() const;
    QString RemainingText() const;
    int RunningCount() const { return static_cast<int>(running_.size()); }
    int SuccessfulCount() const;
    int FailedCount() const;
    int CancelledCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int CountResults(std::initializer_list<int> results) const;

    QPixmap logo_;
    QString title_;
    QString percentFormat_;
    QString remainingFormat_;
    QPixmap background_;
    QString remoteProcessText_;
    QString remoteErasureText_;
    QString remoteNotice_;
    QString failedText_;
    QString successText_;
    QString overheatingText_;
    QPixmap failureIcon_;
    QPixmap successIcon_;
    QPixmap warningIcon_;
    QPixmap failureMark_;
    QPixmap successMark_;
    QPixmap warningMark_;
    QPixmap runningIcon_;
    QPixmap failedIcon_;
    QPixmap successfulIcon_;
    QPixmap cancelledIcon_;
    int sessionIdentifier_ = -1;
    bool remote_ = false;
    double overallPercent_ = 0;
    std::int64_t secondsRemaining_ = 0;
    bool overheating_ = false;
    bool warning_ = false;
    ScreensaverState state_ = Idle;
    QHash<QString, Common::DataStructs::WipeProgress> running_;
    QList<Common::DataStructs::WipeProgress> finishedProgress_;
    QHash<QString, Common::DataStructs::Operation> finishedOperations_;
};
