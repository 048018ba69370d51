#pragma once

#include <QStringListModel>
#include <QtQml/qqmlregistration.h>

// The rows of a multiple-choice combo box and the strings chosen among them. The choice holds
// strings, not row numbers, in the order they were chosen: it survives a change of the rows.
class MultiselectComboBoxListModel : public QStringListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedCountChanged)
    Q_PROPERTY(QStringList stringList READ stringList WRITE setStringList NOTIFY stringListChanged)
    Q_PROPERTY(QStringList selectedStrings READ getSelectedStrings WRITE setSelectedStrings NOTIFY selectionChanged)

public:
    enum Role { SelectedRole = Qt::UserRole + 1, TextRole };

    explicit MultiselectComboBoxListModel(const QStringList& strings = {}, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int selectedCount() const;
    // Hides the base's setter, which would not announce the change.
    void setStringList(const QStringList& strings);
    void setSelectedStrings(const QStringList& strings);

    Q_INVOKABLE QList<int> getSelectedIndexes() const;
    Q_INVOKABLE QStringList getSelectedStrings() const;

public slots:
    void invertSelection();
    void toggleSelectAllItems();
    void toggleSelectItemAtIndex(int index);

signals:
    void selectedCountChanged(int value);
    void stringListChanged(const QStringList& stringList);
    void selectionChanged();

private:
    // Sent after every change of the choice, also one that changed nothing.
    void notifySelection(int first, int last);

    QStringList m_selection;
};
