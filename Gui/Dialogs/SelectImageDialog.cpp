#include "Gui/Dialogs/SelectImageDialog.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/ImageList.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

QString ModalDialogText(const char* text)
{
    return QCoreApplication::translate("ModalDialog", text);
}

} // namespace

SelectImageDialog::SelectImageDialog(const std::list<tov::imaging::ImageInfo>& images, std::string& response,
                                     QWidget* parent)
    : ModalDialog(parent, Qt::FramelessWindowHint)
    , response_(response)
{
    AddHeader(ModalDialogText("Select the source image to be used for reimaging"));
    list_ = Gui::Utils::CreateComboBox(ModalDialogText("-- No Selection --"));
    Gui::ImageList::Fill(list_, images, false);
    PanelLayout()->addWidget(list_);

    QHBoxLayout* buttons = Gui::Utils::CreateHBoxLayout();
    buttons->addStretch();
    save_ = Gui::Utils::CreatePushButton(ModalDialogText("&Save"));
    cancel_ = Gui::Utils::CreateSecondaryButton(ModalDialogText("&Cancel"));
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    PanelLayout()->addLayout(buttons);

    connect(save_, &QPushButton::clicked, this, [this] {
        response_ = list_->currentIndex() < 0 ? std::string() : list_->currentText().toStdString();
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}
