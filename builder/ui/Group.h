#pragma once

#include <QFrame>

class QFormLayout;

// The frame holding the rows of a group item on the Configuration page.
class Group : public QFrame {
    Q_OBJECT

public:
    explicit Group(QWidget* parent = nullptr);

    QFormLayout* formLayout() const { return m_formLayout; }

private:
    QFormLayout* m_formLayout = nullptr;
};
