#pragma once

#include "builder/ui/IScreen.h"

// The Wi-Fi network the booted image joins; until it is built the walk passes it.
class WifiProfile : public IScreen {
    Q_OBJECT

public:
    explicit WifiProfile(QWidget* parent = nullptr);

    bool enter(Options& options) override;
    void leave(Options& options) override;
    bool isRevisitable(const Options& options) const override;
};
