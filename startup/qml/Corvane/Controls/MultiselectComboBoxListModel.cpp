/*
 * Keeps the row strings in the QStringListModel base and, beside them, a list of chosen strings
 * that is matched to rows by text. Views read both through two custom roles. Changes of the choice
 * end in notifySelection, which refreshes the selected role and announces the count. Rows with
 * equal strings show the same selected state, since nothing but the text tells them apart.
 */
#include "MultiselectComboBoxListModel.h"

MultiselectComboBoxListModel::MultiselectComboBoxListModel(const QStringList& strings, QObject* parent)
    : QStringListModel(strings, parent)
{
}

QVariant MultiselectComboBoxListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    switch (role) {
    case SelectedRole:
        return m_selection.contains(QStringListModel::data(index, Qt::DisplayRole).toString(), Qt::CaseSensitive);
    case TextRole:
        return QStringListModel::data(index, Qt::DisplayRole);
    // Standard roles, Qt::DisplayRole among them, give an empty value here, so a delegate has to
    // read the two named roles.
    default:
        return {};
    }
}

QHash<int, QByteArray> MultiselectComboBoxListModel::roleNames() const
{
    return { { SelectedRole, QByteArrayLiteral("selected") }, { TextRole, QByteArrayLiteral("text") } };
}

int MultiselectComboBoxListModel::selectedCount() const
{
    // Counts the chosen strings, also those that no current row carries.
    return static_cast<int>(m_selection.size());
}

void MultiselectComboBoxListModel::setStringList(const QStringList& strings)
{
    if (strings == stringList())
        return;
    QStringListModel::setStringList(strings);
    emit stringListChanged(strings);
}

void MultiselectComboBoxListModel::setSelectedStrings(const QStringList& strings)
{
    m_selection = strings;
    notifySelection(0, rowCount() - 1);
}

QList<int> MultiselectComboBoxListModel::getSelectedIndexes() const
{
    QList<int> rows;
    const QStringList strings = stringList();
    for (int row = 0; row < strings.size(); ++row) {
        if (m_selection.contains(strings.at(row), Qt::CaseSensitive))
            rows.append(row);
    }
    return rows;
}

QStringList MultiselectComboBoxListModel::getSelectedStrings() const
{
    return m_selection;
}

void MultiselectComboBoxListModel::invertSelection()
{
    for (const QString& string : stringList()) {
        // removeAll returns how many copies it took out, and zero means the string was not chosen.
        // Rows a, b, c with b chosen end with a, c chosen. Chosen strings without a row are not
        // visited and stay.
        if (m_selection.removeAll(string) == 0)
            m_selection.append(string);
    }
    notifySelection(0, rowCount() - 1);
}

void MultiselectComboBoxListModel::toggleSelectAllItems()
{
    // The comparison depends on order: rows a, b chosen as b, a do not count as all selected, so
    // the first call puts the choice in row order and the next one clears it.
    if (m_selection == stringList())
        m_selection.clear();
    else
        m_selection = stringList();
    notifySelection(0, rowCount() - 1);
}

void MultiselectComboBoxListModel::toggleSelectItemAtIndex(int index)
{
    if (index < 0 || index >= rowCount())
        return;
    const QString string = stringList().at(index);
    const qsizetype found = m_selection.indexOf(string);
    if (found < 0)
        m_selection.append(string);
    else
        m_selection.removeAt(found);
    notifySelection(index, index);
}

void MultiselectComboBoxListModel::notifySelection(int first, int last)
{
    emit dataChanged(this->index(first), this->index(last), { SelectedRole });
    emit selectedCountChanged(selectedCount());
    emit selectionChanged();
}
