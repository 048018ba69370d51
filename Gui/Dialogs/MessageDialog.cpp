#include "Gui/Dialogs/MessageDialog.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/RichTextField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <array>

namespace {

const char* IconFor(int type)
{
    switch (type) {
    case MessageDialog::Info:
        return "icon-info.svg";
    case MessageDialog::Warning:
        return "icon-warning-triangle.svg";
    case MessageDialog::Success:
        return "icon-success.svg";
    case MessageDialog::Failure:
        return "icon-failure-triangle.svg";
    default:
        return nullptr;
    }
}

constexpr int TextMinimumWidth = 460;

} // namespace

MessageDialog::MessageDialog(const QString& header, const QString& message, int type, int buttons, QWidget* parent,
                             int dismissSeconds)
    : ModalDialog(parent, Qt::FramelessWindowHint)
    , remainingSeconds_(dismissSeconds)
{
    PanelLayout()->setContentsMargins(40, 40, 40, 40);
    PanelLayout()->setSpacing(30);

    auto* icon = new QLabel;
    if (const char* name = IconFor(type)) {
        icon->setPixmap(Gui::Utils::GetPixmap(name, QSize(46, 46)));
    }
    PanelLayout()->addWidget(icon, 0, Qt::AlignCenter);

    if (!header.isEmpty()) {
        headerLabel_ = Gui::Utils::CreateHeader(header);
        if (headerLabel_->sizeHint().width() > Panel()->maximumWidth() - 80) {
            headerLabel_->setWordWrap(true);
        }
        headerLabel_->setMinimumWidth(TextMinimumWidth);
        headerLabel_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
        headerLabel_->setAlignment(Qt::AlignHCenter);
        PanelLayout()->addWidget(headerLabel_, 0, Qt::AlignCenter);
    }

    if (message.contains("<!DOCTYPE HTML", Qt::CaseInsensitive)) {
        richMessage_ = new RichTextField(message);
        PanelLayout()->addWidget(richMessage_, 0, Qt::AlignCenter);
    } else {
        messageLabel_ = new QLabel(message);
        messageLabel_->setMinimumWidth(TextMinimumWidth);
        messageLabel_->setWordWrap(true);
        messageLabel_->setAlignment(Qt::AlignHCenter);
        PanelLayout()->addWidget(messageLabel_, 0, Qt::AlignCenter);
    }

    if (dismissSeconds > 0) {
        countdownLabel_ = new QLabel(CountdownText());
        countdownLabel_->setObjectName("Small");
        PanelLayout()->addWidget(countdownLabel_, 0, Qt::AlignCenter);
    }

    QHBoxLayout* row = Gui::Utils::CreateHBoxLayout();
    row->addStretch();
    struct Choice {
        Button flag;
        QString text;
    };
    const std::array<Choice, 4> choices {
        { { Ok, tr("&OK") }, { Yes, tr("&Yes") }, { Cancel, tr("&Cancel") }, { No, tr("&No") } }
    };
    QPushButton* first = nullptr;
    QPushButton* preferred = nullptr;
    for (const Choice& choice : choices) {
        if (!(buttons & choice.flag)) {
            continue;
        }
        QPushButton* button = Gui::Utils::CreateSecondaryButton(choice.text, QString());
        const int result = choice.flag;
        connect(button, &QPushButton::clicked, this, [this, result] {
            done(result);
        });
        row->addWidget(button);
        if (!first) {
            first = button;
        }
        // The safe answer is the default: No over Cancel, either over the rest.
        if (choice.flag == Cancel || choice.flag == No) {
            preferred = button;
        }
    }
    if (QPushButton* defaultButton = preferred ? preferred : first) {
        defaultButton->setDefault(true);
        defaultButton->setFocus();
    }
    row->addStretch();
    PanelLayout()->addLayout(row);
}

void MessageDialog::SetMessage(const QString& message)
{
    if (messageLabel_ && messageLabel_->text() != message) {
        messageLabel_->setText(message);
    }
}

QString MessageDialog::CountdownText() const
{
    return tr("Dismissing in %1 second(s)...").arg(remainingSeconds_);
}

void MessageDialog::showEvent(QShowEvent* event)
{
    if (richMessage_) {
        richMessage_->setFixedWidth(headerLabel_ ? headerLabel_->width() : std::min(Panel()->maximumWidth(), 360));
    }
    if (remainingSeconds_ > 0 && !countdown_) {
        // The dialog owns the timer, so it can never fire after the dialog is gone.
        countdown_ = new QTimer(this);
        // A coarse timer may fire each second up to 5 % early: the box would close early.
        countdown_->setTimerType(Qt::PreciseTimer);
        countdown_->setInterval(1000);
        connect(countdown_, &QTimer::timeout, this, &MessageDialog::OnCountdownTick);
        connect(this, &QDialog::finished, countdown_, &QTimer::stop);
        countdown_->start();
    }
    ModalDialog::showEvent(event);
}

void MessageDialog::OnCountdownTick()
{
    --remainingSeconds_;
    if (remainingSeconds_ <= 0) {
        countdown_->stop();
        countdown_->deleteLater();
        countdown_ = nullptr;
        accept();
        return;
    }
    countdownLabel_->setText(CountdownText());
}
