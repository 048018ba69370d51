#include "builder/ui/ExceptionsDialog.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

ExceptionsDialog::ExceptionsDialog(const QList<ErrorStatus>& exceptions, QWidget* parent)
    : ModalDialog(parent, Qt::FramelessWindowHint)
{
    auto* scroll = new QScrollArea;
    scroll->setContentsMargins(0, 0, 0, 0);
    scroll->setObjectName(QStringLiteral("Bordered"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QFrame;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->setAlignment(Qt::AlignTop);
    for (qsizetype i = 0; i < exceptions.size(); ++i)
        rows->addWidget(createRow(exceptions[i], i + 1 < exceptions.size()));
    scroll->setWidget(list);
    delete contentLayout()->replaceWidget(messageLabel(), scroll);
    messageLabel()->hide();

    setIcon(Warning);
    setTitle(tr("Build Exceptions (%1)").arg(exceptions.size()));
    setButtons(Ok);
    setDefaultButton(Ok);
}

QWidget* ExceptionsDialog::createRow(const ErrorStatus& status, bool withSeparator)
{
    auto* row = new QWidget;
    row->setContentsMargins(25, 16, 25, 0);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* label = new QLabel(status.message(true));
    label->setMinimumWidth(375);
    label->setWordWrap(true);
    layout->addWidget(label);
    if (withSeparator) {
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        layout->addWidget(line);
    } else {
        layout->addSpacing(16);
        layout->addStretch();
    }
    return row;
}
