#include "Gui/Dialogs/FileDialog.h"

#include "winapi/machine/PathMap.h"

#include <QDir>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The native folders of the machine's drive letters, A to Z, that exist.
QStringList DriveFolders()
{
    QStringList folders;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const QString native = winapi::PathMap::NativePath(QStringLiteral("%1:\\").arg(QChar(letter)));
        if (!native.isEmpty() && QDir(native).exists()) {
            folders << QDir(native).absolutePath();
        }
    }
    return folders;
}

bool IsInside(const QString& path, const QStringList& folders)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    for (const QString& folder : folders) {
        if (clean == folder || clean.startsWith(folder + '/')) {
            return true;
        }
    }
    return false;
}

} // namespace

FileDialog::FileDialog(const QString& caption, QWidget* parent)
    : ModalDialog(parent)
    , dialog_(new QFileDialog)
    , driveFolders_(DriveFolders())
{
    dialog_->setWindowTitle(caption);
    dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
    QList<QUrl> sidebar;
    for (const QString& folder : driveFolders_) {
        sidebar << QUrl::fromLocalFile(folder);
    }
    dialog_->setSidebarUrls(sidebar);
    if (!driveFolders_.isEmpty()) {
        dialog_->setDirectory(driveFolders_.front());
    }
    // Browsing stays within the drive folders: leaving them goes back to the first.
    connect(dialog_, &QFileDialog::directoryEntered, this, [this](const QString& directory) {
        if (!driveFolders_.isEmpty() && !IsInside(directory, driveFolders_)) {
            dialog_->setDirectory(driveFolders_.front());
        }
    });
    connect(dialog_, &QDialog::accepted, this, &QDialog::accept);
    connect(dialog_, &QDialog::rejected, this, &QDialog::reject);
    PanelLayout()->addWidget(dialog_, 1);
}

void FileDialog::SetFileMode(QFileDialog::FileMode mode)
{
    dialog_->setFileMode(mode);
}

void FileDialog::SetNameFilter(const QString& filter)
{
    dialog_->setNameFilter(filter);
}

void FileDialog::SetOption(QFileDialog::Option option, bool on)
{
    dialog_->setOption(option, on);
}

QStringList FileDialog::SelectedFiles() const
{
    QStringList files;
    for (const QString& native : dialog_->selectedFiles()) {
        if (IsInside(native, driveFolders_)) {
            files << winapi::PathMap::WindowsPath(QDir::cleanPath(native));
        }
    }
    return files;
}
