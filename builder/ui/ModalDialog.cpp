#include "builder/ui/ModalDialog.h"

#include "builder/ui/Button.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSvgWidget>

namespace {

const char* const IconFiles[] = { nullptr, ":/Images/Icon/info.svg", ":/Images/Icon/warning.svg",
                                  ":/Images/Icon/failure.svg", ":/Images/Icon/success.svg" };

} // namespace

ModalDialog::ModalDialog(QWidget* parent, Qt::WindowFlags flags)
    : ModalWrapper<QDialog>(parent, flags)
{
    m_icon = new QSvgWidget;
    m_icon->setFixedSize(48, 48);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("ModalHeader"));
    m_title->setAlignment(Qt::AlignCenter);
    m_message = new QLabel;
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    contentLayout()->addWidget(m_icon, 0, Qt::AlignHCenter);
    contentLayout()->addWidget(m_title, 0, Qt::AlignHCenter);
    // Centred by its own alignment, not the layout's: a wrapped label the layout aligns keeps
    // the height of its first line.
    contentLayout()->addWidget(m_message);
    contentLayout()->addStretch();

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addStretch();
    const auto makeButton = [row](const char* label) {
        auto* button = new ::Button(QCoreApplication::translate("ModalDialog", label));
        button->setAutoDefault(false);
        button->setFixedWidth(72);
        button->hide();
        row->addWidget(button);
        return button;
    };
    m_ok = makeButton("Ok");
    m_no = makeButton("No");
    m_yes = makeButton("Yes");
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
    row->addStretch();
    contentLayout()->addLayout(row);
}

void ModalDialog::setIcon(Icon icon)
{
    if (icon < None || icon > Success)
        return;
    if (IconFiles[icon])
        m_icon->load(QString::fromLatin1(IconFiles[icon]));
    m_icon->setVisible(icon != None);
    m_iconShown = icon;
}

void ModalDialog::setTitle(const QString& title)
{
    m_title->setText(title);
}

void ModalDialog::setText(const QString& text)
{
    m_message->setText(text);
}

QString ModalDialog::title() const
{
    return m_title->text();
}

QString ModalDialog::text() const
{
    return m_message->text();
}

void ModalDialog::setButtons(Buttons buttons)
{
    m_ok->setVisible(buttons.testFlag(Ok));
    m_yes->setVisible(buttons.testFlag(Yes));
    m_no->setVisible(buttons.testFlag(No));
}

::Button* ModalDialog::buttonFor(Buttons button) const
{
    if (button == Ok)
        return m_ok;
    if (button == Yes)
        return m_yes;
    if (button == No)
        return m_no;
    return nullptr;
}

void ModalDialog::setDefaultButton(Buttons button)
{
    ::Button* chosen = buttonFor(button);
    if (!chosen)
        return;
    chosen->setDefault(true);
    // Return presses the default button only while it holds the focus: auto-default is off.
    chosen->setFocus(Qt::OtherFocusReason);
}

bool ModalDialog::showMessage(QWidget* parent, Icon icon, const QString& title, const QString& text)
{
    ModalDialog dialog(parent, Qt::FramelessWindowHint);
    dialog.setIcon(icon);
    dialog.setTitle(title);
    dialog.setText(text);
    dialog.setButtons(Ok);
    dialog.setDefaultButton(Ok);
    return dialog.exec() == QDialog::Accepted;
}

bool ModalDialog::showQuestion(QWidget* parent, const QString& title, const QString& text)
{
    ModalDialog dialog(parent, Qt::FramelessWindowHint);
    dialog.setIcon(Warning);
    dialog.setTitle(title);
    dialog.setText(text);
    dialog.setButtons(Yes | No);
    dialog.setDefaultButton(Yes);
    return dialog.exec() == QDialog::Accepted;
}
