#pragma once

#include "builder/ui/IScreen.h"

// The product's configuration form. Until it is built the walk passes it, and the summary
// still asks for required values.
class Configuration : public IScreen {
    Q_OBJECT

public:
    explicit Configuration(QWidget* parent = nullptr);

    bool enter(Options& options) override;
    void leave(Options& options) override;
    bool isRevisitable(const Options& options) const override;
    bool isIncomplete(const Options& options) const override;
};
