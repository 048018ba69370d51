#pragma once

#include <QFrame>

class QLabel;
class QSvgWidget;

// The blue band with the logo and an optional subtitle under it.
class Banner : public QFrame {
    Q_OBJECT

public:
    Banner(const QString& logoPath, const QString& subtitle, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSvgWidget* m_logo = nullptr;
    QLabel* m_subtitle = nullptr;
};
