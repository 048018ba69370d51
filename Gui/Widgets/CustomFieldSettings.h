#pragma once

#include "Gui/Widgets/SettingsWidget.h"

#include <QMap>
#include <QPixmap>
#include <QPointer>

class CustomHeader;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

// Up to ten custom fields as rows of one table: name, type, value or choices (a
// trailing "~" marks a default choice), the prompting flags, and a pattern with its
// hint for text fields. A list field's value cell switches between its editor and a
// live preview.
class CustomFieldSettings : public SettingsWidget {
    Q_OBJECT

public:
    static constexpr int MaximumFields = 10;

    explicit CustomFieldSettings(QWidget* parent = nullptr);

    Role GetRole() const override { return Role::CustomFields; }

    void Load(Options& options) override;
    void Save(Options& options) override;

    QTableWidget* Table() const { return table_; }
    CustomHeader* Header() const { return header_; }
    QLabel* ErrorLabel() const { return error_; }
    // The value cell's widget of a field (its editor or its preview); null when absent.
    QWidget* ValueWidget(int fieldIndex) const;

signals:
    void ResetError();

private slots:
    void OnAddField();
    void OnDeleteField(int fieldIndex);
    void OnFieldTypeChanged(int fieldIndex);
    void OnTogglePreviewEditField(int fieldIndex);
    void OnResetError();

private:
    struct FieldRow {
        int number = 0;
        bool textField = true;
        bool multipleSelection = false;
        bool locked = false;
        QString choicesText;
        bool editorShown = true;
        QLineEdit* name = nullptr;
        QComboBox* type = nullptr;
        QWidget* value = nullptr;
        QPushButton* preview = nullptr;
        QCheckBox* required = nullptr;
        QCheckBox* perDevice = nullptr;
        QCheckBox* show = nullptr;
        QLineEdit* pattern = nullptr;
        QLineEdit* hint = nullptr;
        QPushButton* remove = nullptr;
    };

    void AddFieldRow(FieldRow& row);
    void UpdateTabOrder();
    void ShowError(const QString& text);
    static void SetChoicesValidator(QLineEdit* editor, bool multiple);
    QLineEdit* MakeValueEditor(int number);
    int TableRowOf(int number) const;

    QPixmap deletePixmap_;
    QPixmap previewPixmap_;
    QPixmap editPixmap_;
    QPointer<QTimer> errorTimer_;
    QLabel* error_ = nullptr;
    QWidget* leadingGuard_ = nullptr;
    QWidget* trailingGuard_ = nullptr;
    QTableWidget* table_ = nullptr;
    CustomHeader* header_ = nullptr;
    QMap<int, FieldRow> rows_;
};
