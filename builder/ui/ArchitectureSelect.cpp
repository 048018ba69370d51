/*
 * Lets the wizard pass over it in both directions, as enter and isRevisitable return false, and
 * stores the host's architecture on leave.
 */
#include "builder/ui/ArchitectureSelect.h"

#include "builder/image/HostArchitecture.h"

ArchitectureSelect::ArchitectureSelect(QWidget* parent)
    : IScreen(parent)
{
}

bool ArchitectureSelect::enter(Options&)
{
    return false;
}

void ArchitectureSelect::leave(Options& options)
{
    options.Architecture = hostArchitecture();
}

bool ArchitectureSelect::isRevisitable(const Options&) const
{
    return false;
}
