#pragma once

class QString;
class QWidget;

// The wizard's message dialogs: modal, one button, a failure or a success icon.
class ModalDialog {
public:
    // True when the user accepted the dialog.
    static bool showMessage(QWidget* parent, const QString& title, const QString& text);
    static bool showSuccess(QWidget* parent, const QString& title, const QString& text);
};
