#pragma once

#include <QHeaderView>

// A horizontal table header whose first section carries a select-all check box.
class CheckBoxHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit CheckBoxHeader(QWidget* parent = nullptr);

    // 0 unchecked, 1 partially checked, 2 checked.
    int checkState() const { return m_checkState; }
    void setCheckState(int state) { m_checkState = state; }
    QRect checkBoxRect() const { return m_checkBoxRect; }

signals:
    void checkBoxClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    mutable QRect m_checkBoxRect;
    int m_checkState = 0;
};
