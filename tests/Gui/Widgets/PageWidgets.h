#pragma once

#include "Gui/Widgets/SettingsWidget.h"
#include "common/Options.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

// The combo box whose first items are these (the second only when given).
inline QComboBox* ComboWith(const QWidget* page, const QString& firstItem, const QString& secondItem = QString())
{
    for (QComboBox* combo : page->findChildren<QComboBox*>()) {
        if (combo->itemText(0) == firstItem
            && (secondItem.isNull() || (combo->count() > 1 && combo->itemText(1) == secondItem))) {
            return combo;
        }
    }
    ADD_FAILURE() << "no combo " << firstItem.toStdString();
    return nullptr;
}

// Loads the page as the screen does: with its signals blocked, so loading is no edit.
inline void LoadBlocked(SettingsWidget& page, Options& options)
{
    const bool blocked = page.blockSignals(true);
    page.Load(options);
    page.blockSignals(blocked);
}

// An option's text, or nothing when it is not set.
inline std::optional<std::string> Text(const Options& o, const std::string& name)
{
    return o.IsSet(name) ? std::optional(o.GetString(name)) : std::nullopt;
}

} // namespace PageWidgets
