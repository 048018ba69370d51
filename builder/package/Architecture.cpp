/*
 * Maps an architecture's name to its enumerator by comparing the whole lowercased word: "X86_64"
 * gives Amd64.
 */
#include "builder/package/Architecture.h"

Architecture parseArchitecture(const QString& text)
{
    const QString word = text.toLower();
    if (word == QLatin1String("amd64") || word == QLatin1String("x86_64"))
        return Architecture::Amd64;
    if (word == QLatin1String("arm64"))
        return Architecture::Arm64;
    return Architecture::None;
}
