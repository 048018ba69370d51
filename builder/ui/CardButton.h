#pragma once

#include <QAbstractButton>

class QRadioButton;

// A large checkable card with a title, a rich-text description, an optional icon and a
// radio indicator in its top right corner.
class CardButton : public QAbstractButton {
    Q_OBJECT

public:
    CardButton(const QString& title, const QString& description, const QString& iconPath, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Never shown: the style sheet draws the radio indicator for it.
    QRadioButton* m_indicatorTarget = nullptr;
    QString m_title;
};
