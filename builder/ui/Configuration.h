#pragma once

#include "builder/ui/IScreen.h"

#include <QHash>
#include <QList>
#include <QVariant>

class IconButton;
class QButtonGroup;
class QFormLayout;
namespace Common::Trust {
struct BoundedReply;
}
class Status;

// The chosen product's own settings: one editor row per form item of the method, sections
// and frames for the items that hold others, the items' actions coupling them, and the
// required values and missing files marked. With an options file named, Load and Save read
// and write it. What the page holds goes back into the record on leave.
class Configuration : public IScreen {
    Q_OBJECT

public:
    explicit Configuration(QWidget* parent = nullptr);

    bool enter(Options& options) override;
    void leave(Options& options) override;
    bool isRevisitable(const Options& options) const override;
    bool isIncomplete(const Options& options) const override;

    void onLoadClicked();
    void onSaveClicked();

    // The editor whose item has that key as the options file writes it, or that Variable;
    // null when none.
    QWidget* findEditorByKey(const QString& key) const;
    QWidget* findEditorByVariable(const QString& variable) const;
    // The page's copy of an editor's item.
    const ConfigItem* itemOf(QWidget* editor) const;
    // Whether the editor's row is shown in its form.
    bool isRowShown(QWidget* editor) const;

    IconButton* loadButton() const { return m_load; }
    IconButton* saveButton() const { return m_save; }
    Status* requiredNote() const { return m_requiredNote; }
    QFormLayout* formLayout() const { return m_form; }
    QList<ConfigItem> extraItems() const { return m_extraItems; }

public slots:
    void onCredentialsReply(const Common::Trust::BoundedReply& reply);

private:
    void buildEditors(const QList<ConfigItem>& list, QFormLayout* formLayout, bool& anyRequired, BuildMode mode);
    QWidget* createEditor(ConfigItem& item, QFormLayout* formLayout, bool& anyRequired, BuildMode mode);
    void applyInitialState(QWidget* editor, const ConfigItem& item);
    void validate(QWidget* changedEditor, bool markAll);
    void applyInitialStates(const QList<ConfigItem>& list);
    void applyAction(const ConfigItemAction& action, bool on);
    void applyChoiceActions(const QList<QPair<QString, ConfigItemAction>>& choiceActions, const QString& selectedValue);
    void executeAction(const ConfigItemAction& action, QWidget* sender);
    QVariant variableValue(const QString& variable, bool literalFallback) const;
    void collectValues(QList<ConfigItem>& list, BuildMode mode) const;
    void onSelectionChanged(QWidget* editor, int index);
    void onMultiselectionChanged(QWidget* editor, const QList<int>& indices);
    void runOwnActionOnEmptiness(QWidget* editor, const QString& oldValue, const QString& newValue);
    void setRowShown(QWidget* editor, bool shown);
    QWidget* findEditorOf(const ConfigItem& item) const;

    QString m_configurationFileName;
    BuildMode m_mode = BuildMode::Undetermined;
    // Each editor's copy of its item, with the form that holds its row.
    QHash<QWidget*, ConfigItem> m_editors;
    // The editors in row order, for a stable walk.
    QList<QWidget*> m_editorOrder;
    QList<ConfigItem> m_items;
    QList<ConfigItem> m_extraItems;
    QList<QButtonGroup*> m_exclusiveGroups;
    bool m_fileLoaded = false;
    QFormLayout* m_form = nullptr;
    Status* m_requiredNote = nullptr;
    IconButton* m_load = nullptr;
    IconButton* m_save = nullptr;
};
