#include "builder/ui/ModalDialog.h"

#include <QMessageBox>
#include <QString>

namespace {

bool Show(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Ok;
}

} // namespace

bool ModalDialog::showMessage(QWidget* parent, const QString& title, const QString& text)
{
    return Show(parent, QMessageBox::Critical, title, text);
}

bool ModalDialog::showSuccess(QWidget* parent, const QString& title, const QString& text)
{
    return Show(parent, QMessageBox::Information, title, text);
}
