#include "builder/ui/PreferencesImport.h"

PreferencesImport::PreferencesImport(QWidget* parent)
    : IScreen(parent)
{
    connect(this, &IScreen::next, this, &PreferencesImport::nextConfirmed);
}

bool PreferencesImport::enter(Options&)
{
    return false;
}

void PreferencesImport::leave(Options&) {}

bool PreferencesImport::isRevisitable(const Options&) const
{
    return false;
}

bool PreferencesImport::isIncomplete(const Options& options) const
{
    return options.PreferencesVersionMismatch;
}
