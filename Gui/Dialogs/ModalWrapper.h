#pragma once

#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

// The frame of every dialog: a frameless, translucent window laid over the largest
// application window, painting a dimmed backdrop, with the dialog's content on a white
// panel centred in it.
template <class Dialog>
class ModalWrapper : public Dialog {
public:
    explicit ModalWrapper(QWidget* parent, Qt::WindowFlags flags)
        : Dialog(parent, flags)
    {
        // The backdrop takes no mouse events of its own; the panel's buttons still get
        // their clicks (checked under X11 by the dialog demo's Xvfb run).
        this->setAttribute(Qt::WA_TransparentForMouseEvents);
        this->setAttribute(Qt::WA_TranslucentBackground);
        CoverLargestWindow();

        panel_ = new QWidget;
        panel_->setContentsMargins(0, 0, 0, 0);
        panel_->setObjectName("ModalWidget");
        panel_->setAttribute(Qt::WA_StyledBackground);
        panel_->setFocusPolicy(Qt::NoFocus);
        panel_->setMaximumSize(this->maximumWidth() - 200, this->maximumHeight() - 100);
        panel_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);

        panelLayout_ = new QVBoxLayout(panel_);
        panelLayout_->setContentsMargins(30, 30, 30, 30);
        panelLayout_->setSpacing(10);

        // Two fifths of the free height above the panel, three fifths below.
        auto* grid = new QGridLayout(this);
        grid->addWidget(panel_, 2, 1, Qt::AlignTop);
        grid->setRowStretch(0, 2);
        grid->setRowStretch(1, 0);
        grid->setRowStretch(2, 0);
        grid->setRowStretch(3, 3);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(2, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(this->rect(), QColor(0, 0, 0, 100));
    }

    QVBoxLayout* PanelLayout() const { return panelLayout_; }
    QWidget* Panel() const { return panel_; }

private:
    // The first window, replaced only by one strictly wider and strictly taller.
    void CoverLargestWindow()
    {
        const QWindow* chosen = nullptr;
        for (const QWindow* window : QGuiApplication::topLevelWindows()) {
            if (!window) {
                continue;
            }
            if (!chosen
                || (window->geometry().width() > chosen->geometry().width()
                    && window->geometry().height() > chosen->geometry().height())) {
                chosen = window;
            }
        }
        if (chosen) {
            this->move(chosen->geometry().topLeft());
            this->setFixedSize(chosen->geometry().size());
        }
    }

    QVBoxLayout* panelLayout_ = nullptr;
    QWidget* panel_ = nullptr;
};
