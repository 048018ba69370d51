#include "builder/ui/Drivers.h"

Drivers::Drivers(QWidget* parent)
    : IScreen(parent)
{
}

bool Drivers::enter(Options&)
{
    return false;
}

void Drivers::leave(Options&) {}

bool Drivers::isRevisitable(const Options&) const
{
    return false;
}
