#include "builder/ui/WifiProfile.h"

WifiProfile::WifiProfile(QWidget* parent)
    : IScreen(parent)
{
}

bool WifiProfile::enter(Options&)
{
    return false;
}

void WifiProfile::leave(Options&) {}

bool WifiProfile::isRevisitable(const Options&) const
{
    return false;
}
