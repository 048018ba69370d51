#pragma once

#include <QFrame>
#include <QStringList>

class QLabel;
class QListWidget;

// The chosen files and folders, one row each with its icon, its shortened path and a button
// that removes it, above a count of the rows.
class FileList : public QFrame {
    Q_OBJECT

public:
    explicit FileList(QWidget* parent = nullptr);

    // Each path not yet listed (compared exactly) becomes a file row.
    void addFiles(const QStringList& paths);
    // A non-empty path not yet listed becomes a folder row.
    void addDirectory(const QString& path);
    QStringList items() const;
    void clear();

    QListWidget* list() const { return m_list; }
    QLabel* countLabel() const { return m_count; }

private:
    void addRow(const QString& path, bool folder);
    void updateCount();

    QListWidget* m_list = nullptr;
    QLabel* m_count = nullptr;
};
