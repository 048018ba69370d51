#pragma once

#include <QIcon>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QTimer;

// A notification band of one of four kinds, with a bold header, an optional message, a
// close button and optionally a timer that closes it.
class ToastWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QIcon icon READ Icon WRITE SetIcon)

public:
    enum Kind { Info = 0, Warning = 1, Success = 2, Failure = 3 };

    ToastWidget(int kind, const QString& header, const QString& message, QWidget* parent = nullptr);

    static ToastWidget* Create(int kind, const QString& header, const QString& message);
    static ToastWidget* CreateWithTimeout(int kind, const QString& header, const QString& message, unsigned seconds);

    void AddCloseButton();
    void SetTimeout(unsigned seconds);
    bool IsEqual(const ToastWidget* other) const;

    QIcon Icon() const;
    void SetIcon(const QIcon& icon);

    QString Text() const;
    QTimer* Timer() const { return timer_; }

signals:
    void DestroyNotification(ToastWidget* widget);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QHBoxLayout* layout_ = nullptr;
    QLabel* iconLabel_ = nullptr;
    QLabel* textLabel_ = nullptr;
    QTimer* timer_ = nullptr;
};
