#pragma once

#include "builder/ui/IScreen.h"

// Never shown: passing it sets the build to this computer's architecture.
class ArchitectureSelect : public IScreen {
    Q_OBJECT

public:
    explicit ArchitectureSelect(QWidget* parent = nullptr);

    bool enter(Options& options) override;
    void leave(Options& options) override;
    bool isRevisitable(const Options& options) const override;
};
