#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

// Finds a settings page's editors the way the user does: by the text beside them.
namespace PageWidgets {

// The button (check box, radio button, push button) with this text.
template <class T = QAbstractButton>
T* Button(const QWidget* page, const QString& text)
{
    for (T* button : page->findChildren<T*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// The line edit that shares a row with the label of this text.
inline QLineEdit* EditBeside(const QWidget* page, const QString& labelText)
{
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->text() != labelText || !label->parentWidget()) {
            continue;
        }
        QLayout* layout = label->parentWidget()->layout();
        // Search every layout below the parent for the one holding the label.
        QList<QLayout*> pending { layout };
        while (!pending.isEmpty()) {
            QLayout* current = pending.takeFirst();
            if (!current) {
                continue;
            }
            bool holdsLabel = false;
            QLineEdit* edit = nullptr;
            for (int i = 0; i < current->count(); ++i) {
                QLayoutItem* item = current->itemAt(i);
                if (item->widget() == label) {
                    holdsLabel = true;
                } else if (auto* found = qobject_cast<QLineEdit*>(item->widget()); found && !edit) {
                    edit = found;
                }
                if (item->layout()) {
                    pending << item->layout();
                }
            }
            if (holdsLabel && edit) {
                return edit;
            }
        }
    }
    ADD_FAILURE() << "no edit beside " << labelText.toStdString();
    return nullptr;
}

// The line edit whose tool tip starts with this text.
inline QLineEdit* EditWithTip(const QWidget* page, const QString& tipStart)
{
    for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
        if (edit->toolTip().startsWith(tipStart)) {
            return edit;
        }
    }
    ADD_FAILURE() << "no edit with tip " << tipStart.toStdString();
    return nullptr;
}

} // namespace PageWidgets
