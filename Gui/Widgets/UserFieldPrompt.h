#pragma once

#include "datastructs/UserField.h"

#include <QWidget>

class QLabel;

// One labelled input for the value of one custom user field: a line edit, a single-choice
// combo box or a multi-select box as the field asks, with its limit, hint and pattern,
// and an error line under it.
class UserFieldPrompt : public QWidget {
    Q_OBJECT

public:
    UserFieldPrompt(const Common::DataStructs::UserField& field, QWidget* parent = nullptr);

    QString GetValue() const;
    virtual bool Validate();
    virtual void FocusInput();
    void ShowError(const QString& message);
    int GetIndex() const { return field_.Index; }
    Common::DataStructs::UserField GetUserField() const { return field_; }

    QWidget* ValueEditor() const { return editor_; }
    QLabel* ErrorLabel() const { return errorLabel_; }
    QWidget* ErrorRow() const { return errorRow_; }

protected:
    // For the editor row, which lays itself out.
    struct EditorRow {};
    UserFieldPrompt(const Common::DataStructs::UserField& field, EditorRow, QWidget* parent);

    static QString ToolTipFor(const Common::DataStructs::UserField& field);
    void BuildErrorRow();
    void ClearError();

    Common::DataStructs::UserField field_;
    QLabel* errorLabel_ = nullptr;
    QWidget* errorRow_ = nullptr;
    QWidget* editor_ = nullptr;
};
