#include "Gui/Dialogs/TestNotesDialog.h"

#include "Gui/Utils/Initialization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int MaxNoteCharacters = 255;

} // namespace

TestNotesDialog::TestNotesDialog(const QString& testName, const Common::DataStructs::TestResultInfo& result,
                                 QWidget* parent)
    : ModalDialog(parent)
{
    AddHeader(tr("%1 Test").arg(testName));
    QString resultText;
    switch (result.Result) {
    case 0:
        resultText = tr("Pass");
        break;
    case 1:
        resultText = tr("Failed");
        break;
    case 2:
        resultText = tr("Skipped");
        break;
    case 4:
        resultText = tr("Not Supported");
        break;
    default:
        resultText = tr("Not Performed");
        break;
    }
    QVBoxLayout* column = Gui::Utils::CreateVBoxLayout();
    column->addWidget(new QLabel(tr("Result: %1").arg(resultText)), 0, Qt::AlignCenter);
    PanelLayout()->addLayout(column);
    PanelLayout()->addSpacing(10);
    PanelLayout()->addWidget(new QLabel(tr("Comments:")), 0, Qt::AlignHCenter);

    comments_ = new QTextEdit;
    comments_->setTabChangesFocus(true);
    connect(comments_, &QTextEdit::textChanged, this, &TestNotesDialog::OnCommentsChanged);
    PanelLayout()->addWidget(comments_);
    counter_ = new QLabel(tr("%1 characters left").arg(MaxNoteCharacters));
    counter_->setObjectName("Small");
    counter_->setAlignment(Qt::AlignRight);
    PanelLayout()->addWidget(counter_);
    if (!result.Notes.empty()) {
        comments_->setPlaceholderText(QString::fromStdString(result.Notes.front().Note));
    }

    QHBoxLayout* buttons = Gui::Utils::CreateHBoxLayout();
    buttons->addStretch();
    QPushButton* submit = Gui::Utils::CreatePushButton(tr("&Submit"));
    connect(submit, &QPushButton::clicked, this, &QDialog::accept);
    QPushButton* skip = Gui::Utils::CreateSecondaryButton(tr("S&kip"));
    connect(skip, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(submit);
    buttons->addWidget(skip);
    PanelLayout()->addLayout(buttons);
}

QString TestNotesDialog::GetComments() const
{
    return comments_->toPlainText();
}

void TestNotesDialog::OnCommentsChanged()
{
    const QString text = comments_->toPlainText();
    int left = MaxNoteCharacters - static_cast<int>(text.size());
    if (text.size() > MaxNoteCharacters) {
        comments_->setPlainText(text.left(MaxNoteCharacters));
        comments_->moveCursor(QTextCursor::End);
        left = 0;
    }
    counter_->setProperty("error", left == 0 ? QVariant(true) : QVariant());
    counter_->setText(tr("%1 characters left").arg(left));
    Gui::Utils::Repolish(counter_);
}

void TestNotesDialog::showEvent(QShowEvent* event)
{
    ModalDialog::showEvent(event);
    comments_->setFocus();
}
