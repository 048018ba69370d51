#pragma once

#include <QWidget>

// A bordered card of bold-label and value rows.
class StatCardWidget : public QWidget {
    Q_OBJECT

public:
    explicit StatCardWidget(QWidget* parent = nullptr);

    void AddRow(const QString& label, const QString& value);
};
