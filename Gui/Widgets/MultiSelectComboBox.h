#pragma once

#include <QComboBox>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

// A combo box whose pop-up holds check boxes; the checked texts show in the box joined
// by commas. Only Space opens it from the keyboard, so no key changes the choice.
class MultiSelectComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit MultiSelectComboBox(QWidget* parent = nullptr);

    void AddItems(const QStringList& texts);
    void SetEmptyText(const QString& text);
    // The shown text, or an empty text while the box shows the empty text.
    QString GetText() const;

    void hidePopup() override;

public slots:
    void clear();
    // Checks the entries the comma-separated text names; never unchecks.
    void setCurrentText(const QString& text);
    void OnItemClicked(int index);
    void OnStateChanged(int state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* CheckBoxAt(int row) const;

    QString emptyText_;
    QListWidget* list_ = nullptr;
    QLineEdit* lineEdit_ = nullptr;
    QListWidgetItem* highlighted_ = nullptr;
};
