#pragma once

#include "Gui/Widgets/UserFieldPrompt.h"

class QLineEdit;

// One row of the custom-field editor: the field's name as well as its value.
class UserFieldEditorPrompt : public UserFieldPrompt {
    Q_OBJECT

public:
    UserFieldEditorPrompt(const Common::DataStructs::UserField& field, bool singleRow, QWidget* parent = nullptr);

    QString GetName() const;
    bool Validate() override;
    void FocusInput() override;

    QLineEdit* NameEditor() const { return name_; }

private:
    QLineEdit* name_ = nullptr;
};
