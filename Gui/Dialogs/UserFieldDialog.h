#pragma once

#include "Gui/Dialogs/ModalDialog.h"

class QLabel;
class QLineEdit;

// Asks for one single-line value, with an optional description, length limit and
// pattern the text must still be able to match.
class UserFieldDialog : public ModalDialog {
public:
    explicit UserFieldDialog(QWidget* parent = nullptr);

    void SetFieldName(const QString& name);
    void SetDescription(const QString& text);
    // Below 1: no limit beyond the line edit's own, and no limit label.
    void SetMaxLength(int count);
    void SetValidationPattern(const QString& pattern);
    QString GetValue() const;

    QLineEdit* Edit() const { return edit_; }
    QLabel* Description() const { return description_; }
    QLabel* MaxLengthLabel() const { return maxLength_; }

private:
    QLabel* description_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QLabel* maxLength_ = nullptr;
};
