#pragma once

#include "builder/ui/IScreen.h"

// Extra drivers for the image; until it is built the walk passes it.
class Drivers : public IScreen {
    Q_OBJECT

public:
    explicit Drivers(QWidget* parent = nullptr);

    bool enter(Options& options) override;
    void leave(Options& options) override;
    bool isRevisitable(const Options& options) const override;
};
