/*
 * Builds a section that folds open and shut under a title row. The checked state of the toggle
 * button drives it: a click or SetExpanded changes that state, and the handler connected in the
 * constructor shows or hides the content and passes the change on as Toggled. Callers fill the
 * content through the Add methods, whether it is open or not.
 */
#include "Gui/Widgets/Accordion.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/IconButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// On is the expanded state and shows the up arrow, Off the down arrow; the disabled toggle gets
// the grey variants.
QIcon ToggleIcon()
{
    QIcon icon;
    icon.addPixmap(Gui::Utils::GetSquarePixmap("arrow-up-blue.svg", 400), QIcon::Normal, QIcon::On);
    icon.addPixmap(Gui::Utils::GetSquarePixmap("arrow-up-grey.svg", 400), QIcon::Disabled, QIcon::On);
    icon.addPixmap(Gui::Utils::GetSquarePixmap("arrow-down-blue.svg", 400), QIcon::Normal, QIcon::Off);
    icon.addPixmap(Gui::Utils::GetSquarePixmap("arrow-down-grey.svg", 400), QIcon::Disabled, QIcon::Off);
    return icon;
}

} // namespace

Accordion::Accordion(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    header_ = new QHBoxLayout();
    header_->setContentsMargins(0, 0, 0, 0);
    header_->setSpacing(10);
    toggle_ = new IconButton(ToggleIcon(), true, this);
    toggle_->setCheckable(true);
    toggle_->setIconSize(QSize(12, 12));
    toggle_->setFixedSize(20, 20);
    QSizePolicy policy = toggle_->sizePolicy();
    // Keeps the toggle's space in the row when SetToggleVisible hides it.
    policy.setRetainSizeWhenHidden(true);
    toggle_->setSizePolicy(policy);
    title_ = new QLabel(title, this);
    info_ = new QLabel(this);
    // Information texts are hardware texts: "<Unknown>" must not vanish as markup.
    info_->setTextFormat(Qt::PlainText);
    header_->addWidget(toggle_);
    header_->addWidget(title_);
    header_->addWidget(info_);
    header_->addStretch();
    layout->addLayout(header_);

    content_ = new QWidget(this);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(40, 0, 0, 0);
    contentLayout_->setSpacing(10);
    // Matches the unchecked toggle, so both start out collapsed.
    content_->hide();
    layout->addWidget(content_);

    separator_ = Gui::Utils::CreateHorizontalLine();
    // The line is created without a parent; adding it to the layout makes it a child of this
    // widget.
    layout->addWidget(separator_);

    connect(toggle_, &QPushButton::toggled, this, [this](bool toggled) {
        content_->setVisible(toggled);
        emit Toggled(toggled);
    });
}

void Accordion::AddContentLayout(QLayout* layout)
{
    contentLayout_->addLayout(layout);
}

void Accordion::AddContentWidget(QWidget* widget)
{
    contentLayout_->addWidget(widget);
}

void Accordion::SetContentSpacing(int spacing)
{
    contentLayout_->setSpacing(spacing);
}

void Accordion::SetInfoText(const QString& text)
{
    info_->setText(text);
}

// Sets a dynamic property and not the font, so the bold look depends on a matching style sheet
// rule.
void Accordion::SetTitleBold(bool bold)
{
    Gui::Utils::SetStyleProperty(title_, "bold", bold);
}

void Accordion::SetTitleMinimumWidth(int width)
{
    title_->setMinimumWidth(width);
}

void Accordion::SetToggleVisible(bool visible)
{
    toggle_->setVisible(visible);
}

// setChecked emits only on a change, so Toggled is not sent when the toggle is already in the
// wanted state. The content is set directly and follows in either case.
void Accordion::SetExpanded(bool expanded)
{
    content_->setVisible(expanded);
    toggle_->setChecked(expanded);
}

void Accordion::SetSeparatorVisible(bool visible)
{
    separator_->setVisible(visible);
}
