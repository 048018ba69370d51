#include "builder/ui/Configuration.h"

Configuration::Configuration(QWidget* parent)
    : IScreen(parent)
{
}

bool Configuration::enter(Options&)
{
    return false;
}

void Configuration::leave(Options&) {}

bool Configuration::isRevisitable(const Options&) const
{
    return false;
}

bool Configuration::isIncomplete(const Options& options) const
{
    return options.needsConfiguration();
}
