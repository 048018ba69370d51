#pragma once

#include "Gui/Dialogs/ModalDialog.h"

class QLabel;
class QTimer;
class RichTextField;

// The one message and question dialog: an icon by kind, an optional header, the text
// (plain or an HTML document), an optional countdown and up to four buttons whose flag
// is the result.
class MessageDialog : public ModalDialog {
    Q_OBJECT

public:
    enum Type { Info = 0, Warning = 1, Success = 2, Failure = 3 };
    enum Button { Ok = 1, Yes = 2, No = 4, Cancel = 8 };

    MessageDialog(const QString& header, const QString& message, int type, int buttons, QWidget* parent = nullptr,
                  int dismissSeconds = -1);

    // Replaces the plain text while the dialog is open (a question whose counts change).
    void SetMessage(const QString& message);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString CountdownText() const;
    void OnCountdownTick();

    QLabel* messageLabel_ = nullptr;
    RichTextField* richMessage_ = nullptr;
    QLabel* countdownLabel_ = nullptr;
    int remainingSeconds_ = -1;
    QTimer* countdown_ = nullptr;
};
