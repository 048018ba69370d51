#pragma once

#include "builder/ui/ModalWrapper.h"

#include <QDialog>

class Button;
class QLabel;
class QSvgWidget;

// The wizard's message and question dialog: icon, title, text and up to three buttons on the
// card of the dimming layer.
class ModalDialog : public ModalWrapper<QDialog> {
    Q_OBJECT

public:
    enum Icon { None = 0, Info = 1, Warning = 2, Failure = 3, Success = 4 };
    Q_ENUM(Icon)
    enum Button { Ok = 1, Yes = 4, No = 8 };
    Q_DECLARE_FLAGS(Buttons, Button)

    explicit ModalDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    void setIcon(Icon icon);
    void setTitle(const QString& title);
    void setButtons(Buttons buttons);
    void setDefaultButton(Buttons button);

    Icon icon() const { return m_iconShown; }
    QString title() const;
    QString text() const;

    // True when the user accepted the dialog.
    static bool showMessage(QWidget* parent, Icon icon, const QString& title, const QString& text);
    // True when the user chose Yes.
    static bool showQuestion(QWidget* parent, const QString& title, const QString& text);

protected:
    void setText(const QString& text);
    QLabel* messageLabel() const { return m_message; }

private:
    ::Button* buttonFor(Buttons button) const;

    QSvgWidget* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    ::Button* m_ok = nullptr;
    ::Button* m_yes = nullptr;
    ::Button* m_no = nullptr;
    Icon m_iconShown = None;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ModalDialog::Buttons)
