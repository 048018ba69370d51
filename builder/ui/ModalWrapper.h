#pragma once

#include <QApplication>
#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

// A frameless layer over the application's main window that dims it and holds a white card
// in its upper middle; the dialog classes put their content into the card.
template <typename Base>
class ModalWrapper : public Base {
public:
    explicit ModalWrapper(QWidget* parent = nullptr, Qt::WindowFlags flags = {})
        : Base(parent, flags)
    {
        this->setAttribute(Qt::WA_TransparentForMouseEvents);
        this->setAttribute(Qt::WA_TranslucentBackground);
        // The main window is the largest top-level one; tool tips and popups come and go.
        QWidget* target = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window == this)
                continue;
            if (!target || (window->width() > target->width() && window->height() > target->height()))
                target = window;
        }
        if (target) {
            this->move(target->geometry().topLeft());
            this->setFixedSize(target->size());
        }
        m_card = new QWidget;
        m_card->setObjectName(QStringLiteral("ModalWidget"));
        m_card->setContentsMargins(0, 0, 0, 0);
        m_card->setMinimumSize(500, 270);
        m_card->setMaximumSize(700, 500);
        m_contentLayout = new QVBoxLayout(m_card);
        m_contentLayout->setContentsMargins(32, 32, 32, 32);
        m_contentLayout->setSpacing(16);
        auto* grid = new QGridLayout(this);
        grid->addWidget(m_card, 2, 1, Qt::AlignTop);
        grid->setRowStretch(0, 2);
        grid->setRowStretch(1, 0);
        grid->setRowStretch(2, 0);
        grid->setRowStretch(3, 3);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(2, 1);
    }

    QWidget* card() const { return m_card; }

protected:
    QVBoxLayout* contentLayout() const { return m_contentLayout; }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(this->rect(), QColor(0, 0, 0, 100));
    }

private:
    QWidget* m_card = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
};
