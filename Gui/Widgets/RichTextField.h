#pragma once

#include <QColor>
#include <QWidget>

class QTextBrowser;
class ScrollArea;

// A read-only HTML panel with rounded corners in the body's own background colour.
// The text may come from workflows or the console: it follows no links and loads
// nothing from outside the program.
class RichTextField : public QWidget {
    Q_OBJECT

public:
    explicit RichTextField(const QString& html, QWidget* parent = nullptr);

    QColor BackgroundColor() const { return background_; }
    QTextBrowser* Browser() const { return browser_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ScrollArea* scrollArea_ = nullptr;
    QTextBrowser* browser_ = nullptr;
    QColor background_ = Qt::transparent;
};
