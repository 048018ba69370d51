#pragma once

#include "Gui/Widgets/NavEntry.h"

#include <QFrame>
#include <QIcon>

// The logo and the product name at the top of the navigation panel.
class NavHeader : public QFrame, public NavEntry {
    Q_OBJECT

public:
    explicit NavHeader(QWidget* parent = nullptr);

    void SetCollapsed(bool collapsed) override;
    // The title is the text up to its first blank, in lower case; the rest the subtitle.
    void SetHeader(const QIcon& icon, const QString& text);

    QString Title() const { return title_; }
    QString Subtitle() const { return subtitle_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon icon_;
    QString title_;
    QString subtitle_;
};
