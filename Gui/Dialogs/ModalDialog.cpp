#include "Gui/Dialogs/ModalDialog.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/IconButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

ModalDialog::ModalDialog(QWidget* parent, Qt::WindowFlags flags)
    : ModalWrapper<QDialog>(parent, flags)
{
}

void ModalDialog::AddHeader(const QString& title)
{
    auto* frame = new QFrame;
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setFocusPolicy(Qt::NoFocus);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setSpacing(2);

    auto* row = new QHBoxLayout;
    headerLabel_ = new QLabel(title);
    headerLabel_->setObjectName("DialogHeader");
    row->addWidget(headerLabel_);
    row->addSpacing(10);
    row->addStretch();
    closeButton_ = new IconButton("icon-close.svg", false);
    closeButton_->setIconSize(QSize(24, 24));
    connect(closeButton_, &QAbstractButton::clicked, this, &QWidget::close);
    row->addWidget(closeButton_);

    frameLayout->addLayout(row);
    frameLayout->addWidget(Gui::Utils::CreateHorizontalLine(-1, -1));
    PanelLayout()->addWidget(frame);
}

void ModalDialog::SetTitle(const QString& title)
{
    if (headerLabel_) {
        headerLabel_->setText(title);
    }
}

int ModalDialog::exec()
{
    return QDialog::exec();
}
