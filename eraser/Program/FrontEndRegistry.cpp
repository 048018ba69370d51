/*
 * Looks up front ends by kind, treating an entry without a run function as absent, and names the
 * kinds.
 */
#include "eraser/Program/FrontEndRegistry.h"

const FrontEndRegistry::FrontEnd* FrontEndRegistry::Find(Kind kind) const
{
    const auto found = frontEnds_.find(kind);
    return found == frontEnds_.end() || !found->second.run ? nullptr : &found->second;
}

QString FrontEndRegistry::NameOf(Kind kind)
{
    return kind == Kind::TextMode ? QStringLiteral("text-mode") : QStringLiteral("graphical");
}
