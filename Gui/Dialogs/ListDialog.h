#pragma once

#include "Gui/Dialogs/ModalDialog.h"

class QListWidget;
class QPushButton;

// An ordered list of texts edited entry by entry: add (+, Insert), delete (-, Delete),
// move up and down. "&OK" accepts; the caller reads the items only then.
class ListDialog : public ModalDialog {
public:
    explicit ListDialog(QWidget* parent = nullptr);

    // Appends; row 0 becomes current.
    void SetItems(const QStringList& items);
    QStringList GetItems() const;

    void AddItem();
    void DeleteItem();
    void MoveUp();
    void MoveDown();
    void UpdateButtons();

    QListWidget* List() const { return list_; }
    QPushButton* UpButton() const { return up_; }
    QPushButton* DownButton() const { return down_; }
    QPushButton* DeleteButton() const { return delete_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QListWidget* list_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QPushButton* delete_ = nullptr;
};
