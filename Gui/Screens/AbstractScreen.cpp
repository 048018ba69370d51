/*
 * Lays out a header and, below it, an empty column that derived screens fill through
 * ContentLayout.
 */
#include "Gui/Screens/AbstractScreen.h"

#include "Gui/Utils/Initialization.h"

#include <QLabel>
#include <QVBoxLayout>

AbstractScreen::AbstractScreen(const QString& title, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("screen"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = Gui::Utils::CreateVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    // The title shows the entry's text without its mnemonic marker.
    QString shown = title;
    // Removes every ampersand, so "E&xit" is shown, and returned by Title, as "Exit".
    shown.remove(QLatin1Char('&'));
    title_ = Gui::Utils::CreateHeader(shown, this);
    layout->addWidget(title_);
    content_ = Gui::Utils::CreateVBoxLayout();
    // Stretch 1 gives the content the height the title leaves over.
    layout->addLayout(content_, 1);
    layout->addStretch(0);
}

QString AbstractScreen::Title() const
{
    return title_->text();
}
