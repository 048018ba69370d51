#pragma once

#include "builder/ui/IScreen.h"

// A preferences file to import. Until it is built the walk passes it, and the summary still
// warns of a version mismatch.
class PreferencesImport : public IScreen {
    Q_OBJECT

public:
    explicit PreferencesImport(QWidget* parent = nullptr);

    bool enter(Options& options) override;
    void leave(Options& options) override;
    bool isRevisitable(const Options& options) const override;
    bool isIncomplete(const Options& options) const override;

signals:
    void nextConfirmed();
};
