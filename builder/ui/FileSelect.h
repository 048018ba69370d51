#pragma once

#include <QFrame>

class IconButton;
class QHBoxLayout;
class QLabel;

// A browse button with the chosen path beside it and a button that clears it. The owner
// answers browse with its own file dialog and setPath.
class FileSelect : public QFrame {
    Q_OBJECT

public:
    FileSelect(const QString& buttonText, const QString& path, QWidget* parent = nullptr);

    // Shows a path without emitting a signal.
    void setPath(const QString& path);
    QString path() const { return m_path; }

signals:
    void browse();
    void cleared();

private:
    void showPath(const QString& path);

    QHBoxLayout* m_layout = nullptr;
    QLabel* m_label = nullptr;
    IconButton* m_clear = nullptr;
    QString m_path;
};
