/*
 * Builds an empty rich-text label in a scroll area, and fills it from the compiled-in licence
 * resource when the screen is shown rather than when it is constructed.
 */
#include "Gui/Screens/Eula.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/ScrollArea.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

// The licence lives in the eraser library's resources; a static library's resources are
// only linked in when named.
static void InitEulaResource()
{
    Q_INIT_RESOURCE(eula);
}

Eula::Eula(QWidget* parent)
    : AbstractScreen(QCoreApplication::translate("Eula", "License Agreement"), parent)
{
    InitEulaResource();
    auto* column = new QVBoxLayout;
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);
    agreement_ = new QLabel;
    agreement_->setWordWrap(true);
    agreement_->setTextFormat(Qt::RichText);
    agreement_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(Gui::Utils::CreateScrollArea(agreement_, true), 1);
    ContentLayout()->addLayout(column, 1);
}

void Eula::showEvent(QShowEvent* event)
{
    AbstractScreen::showEvent(event);
    // The label's own text marks the licence as loaded. A failed open leaves it empty, so the next
    // show tries again.
    if (!agreement_->text().isEmpty()) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets waiting events run first, such as a repaint, because reading and laying out the text
    // blocks this thread.
    QCoreApplication::processEvents();
    QFile file(QStringLiteral(":/EULA.html"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        agreement_->setText(QString::fromUtf8(file.readAll()));
    }
    QApplication::restoreOverrideCursor();
}
