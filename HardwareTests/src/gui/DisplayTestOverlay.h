#pragma once

#include <QColor>
#include <QFrame>
#include <QList>

namespace zkq::vormish {

// The colour card of the display tests: one solid colour over the whole widget, stepped
// forward by a left press and back by a right one, so that the operator can look for
// dead, stuck and miscoloured pixels.
class DisplayTestOverlay : public QFrame {
    Q_OBJECT

public:
    explicit DisplayTestOverlay(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::FramelessWindowHint);

    QColor currentColour() const { return m_colours.at(m_index); }
    int currentIndex() const { return m_index; }

signals:
    // A left press on the last colour: the operator has seen them all. The colour stays,
    // so every further press past the end says so again.
    void completed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const QList<QColor> m_colours;
    int m_index = 0;
};

} // namespace zkq::vormish
