#pragma once

#include "Gui/Screens/AbstractScreen.h"

class QLabel;

// The licence agreement the program carries ("EULA.html"), read when first shown.
class Eula : public AbstractScreen {
    Q_OBJECT

public:
    explicit Eula(QWidget* parent = nullptr);

    QLabel* Agreement() const { return agreement_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* agreement_ = nullptr;
};
