#pragma once

#include "Gui/Dialogs/ModalWrapper.h"

#include <QDialog>

class IconButton;
class QLabel;

// The base of every dialog of the graphical front end; optionally with a header of a
// title and a close button.
class ModalDialog : public ModalWrapper<QDialog> {
    Q_OBJECT

public:
    explicit ModalDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::FramelessWindowHint);

    void AddHeader(const QString& title);
    void SetTitle(const QString& title);

    int exec() override;

protected:
    QLabel* headerLabel_ = nullptr;
    IconButton* closeButton_ = nullptr;
};
