#pragma once

#include "builder/image/Options.h"

#include <QFrame>

class Button;
class QHBoxLayout;
class QLayout;
class QVBoxLayout;

// A wizard page: a content area above a footer with Back and Next. The wizard loads a page
// from the record with enter and commits its choices with leave.
class IScreen : public QFrame {
    Q_OBJECT

public:
    enum Button { Back = 1, Next = 2 };
    Q_DECLARE_FLAGS(Buttons, Button)

    explicit IScreen(QWidget* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }

    void setContentLayout(QLayout* layout);
    void setContentWidget(QWidget* widget, bool scrollable);
    void setButtonsVisible(Buttons buttons);
    void setButtonsEnabled(Buttons which, bool enabled);
    void addFooterWidget(QWidget* widget);
    void insertFooterWidget(QWidget* widget);
    static void clearLayout(QLayout* layout);

    // Loads the page from the record; whether the page wants to be shown.
    virtual bool enter(Options& options) = 0;
    virtual void leave(Options& options) = 0;
    // Whether Back may stop on this page.
    virtual bool isRevisitable(const Options& options) const;
    // Whether the page still lacks input the build needs.
    virtual bool isIncomplete(const Options& options) const;

    ::Button* backButton() const { return m_back; }
    ::Button* nextButton() const { return m_next; }

signals:
    void next();
    void previous();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void replaceContent(QWidget* content);

    QString m_title;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
    QFrame* m_footer = nullptr;
    QHBoxLayout* m_footerLayout = nullptr;
    ::Button* m_back = nullptr;
    ::Button* m_next = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(IScreen::Buttons)
