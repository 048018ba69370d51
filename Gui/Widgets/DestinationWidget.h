#pragma once

#include "Reporting/DestinationInfo.h"
#include "Reporting/FileInfo.h"

#include <QList>
#include <QString>
#include <QWidget>

class IconButton;
class QLabel;
class QVBoxLayout;

// One place a report goes to, inside its report card: the kind and location, the files
// written there (a list that Space, Return or a click opens), the failure texts of the
// last save and a button that repeats the save for this destination alone.
class DestinationWidget : public QWidget {
    Q_OBJECT

public:
    DestinationWidget(const Reporting::DestinationInfo& info, const QList<Reporting::FileInfo>& files,
                      QWidget* parent = nullptr);

    void Update(const Reporting::DestinationInfo& info);

    // Whether a success message names the file of a label: same base name at its start
    // and the label's extension at its end.
    static bool MatchesSavedFile(const QString& labelText, const QString& message);

    bool HasFailed() const { return failed_; }
    QString GetUuid() const { return uuid_; }
    QLabel* TitleLabel() const { return titleLabel_; }
    QLabel* SeparatorLabel() const { return separatorLabel_; }
    QLabel* LocationLabel() const { return locationLabel_; }
    QLabel* ErrorLabel() const { return errorLabel_; }
    IconButton* RetryButton() const { return retryButton_; }
    QWidget* FileList() const { return fileList_; }
    const QList<QLabel*>& FileLabels() const { return fileLabels_; }

signals:
    void RetrySaveReport(QString uuid);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private slots:
    void OnRetryClicked();

private:
    void SetLocationText(const QString& display, const QString& toolTip);
    QString LocationDisplay(const QString& location) const;
    void UpdateFocusPolicy();
    // A list of only one empty placeholder label does not open.
    bool CanExpand() const;

    bool failed_ = false;
    QString uuid_;
    QString location_;
    QString selector_;
    Reporting::DestinationType type_ = Reporting::DestinationType::Directory;
    Common::DataStructs::StatusMessageList results_;
    QList<QLabel*> fileLabels_;
    QLabel* titleLabel_ = nullptr;
    QLabel* separatorLabel_ = nullptr;
    QLabel* locationLabel_ = nullptr;
    IconButton* retryButton_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QWidget* fileList_ = nullptr;
    QVBoxLayout* fileLayout_ = nullptr;
};
