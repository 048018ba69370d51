#pragma once

#include "Gui/Dialogs/ModalDialog.h"

#include <QFileDialog>

// A file dialog inside the modal frame. It browses the machine's drive-letter folders
// (its side bar lists the letters) and hands back Windows-form paths (X:\dir\file).
class FileDialog : public ModalDialog {
public:
    FileDialog(const QString& caption, QWidget* parent = nullptr);

    void SetFileMode(QFileDialog::FileMode mode);
    void SetNameFilter(const QString& filter);
    void SetOption(QFileDialog::Option option, bool on = true);
    // The chosen entries in their Windows form; entries outside the drive folders are left out.
    QStringList SelectedFiles() const;

    QFileDialog* Inner() const { return dialog_; }

private:
    QFileDialog* dialog_ = nullptr;
    QStringList driveFolders_;
};
