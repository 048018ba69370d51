#pragma once

#include <QTableWidget>

// The read-only, row-selecting table; it keeps its selected row across focus changes.
class TableWidget : public QTableWidget {
    Q_OBJECT

public:
    explicit TableWidget(QWidget* parent = nullptr);

    void SetColumnHeaders(const QStringList& texts);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int rememberedRow_ = -1;
};
