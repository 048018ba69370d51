#pragma once

#include <QComboBox>
#include <QList>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QListWidgetItem;

// A drop-down of check boxes; its field tells how many are checked. The popup stays open
// while entries are checked one after the other.
class MultiSelectComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit MultiSelectComboBox(QWidget* parent = nullptr);

    void addItem(const QString& text, const QVariant& data = QVariant());
    void setEmptyText(const QString& text);
    QList<int> checkedIndices() const;
    QStringList values(const QList<int>& indices, int role = Qt::UserRole) const;
    QList<int> indicesOf(const QStringList& texts, int role = Qt::UserRole) const;
    void setCheckedIndices(const QList<int>& indices);

    void showPopup() override;
    void hidePopup() override;

signals:
    void currentIndexChanged(QList<int> indices);

public slots:
    void clear();
    void onItemClicked(int index);
    void onStateChanged(int state);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateItemStyle(QListWidgetItem* item);

    QString m_emptyText;
    QListWidget* m_list = nullptr;
    QLineEdit* m_field = nullptr;
};
