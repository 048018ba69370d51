#pragma once

#include <QWidget>

class QLabel;
class QLayout;
class QProgressBar;
class QPushButton;

// The panel of one re-imaging: a title, the operator's choices, a status line with a
// progress indicator, and Start or Cancel. Its state says which of them show.
class ReimagingWidget : public QWidget {
    Q_OBJECT

public:
    enum State { Idle = 0, Running = 1, Failed = 2, Succeeded = 3 };

    ReimagingWidget(const QString& title, const QString& startText, QWidget* parent = nullptr);

    void SetContentLayout(QLayout* layout);
    void SetState(int state);
    void SetProgress(int percent);
    // A busy indicator without a percentage while the step cannot say how far it is.
    void SetIndeterminate(bool indeterminate);
    void SetStatusText(const QString& text);
    void SetStartBlocked(bool blocked);
    void SetCancelEnabled(bool enabled);

    int State() const { return state_; }
    bool IsIndeterminate() const { return indeterminate_; }
    QWidget* Content() const { return content_; }
    QLabel* StatusLabel() const { return status_; }
    QLabel* PercentageLabel() const { return percentage_; }
    QProgressBar* Indicator() const { return indicator_; }
    QPushButton* StartButton() const { return start_; }
    QPushButton* CancelButton() const { return cancel_; }

signals:
    void StartPressed();
    void CancelPressed();

private:
    void ResetRange();

    QWidget* content_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* percentage_ = nullptr;
    QProgressBar* indicator_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* start_ = nullptr;
    int state_ = Idle;
    bool indeterminate_ = false;
};
