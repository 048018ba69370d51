/*
 * Appends an edition suffix to the major version; the citizenship flag counts only when isPro is
 * set.
 */
#include "startup/core/WindowsInfo.h"

QString WindowsInfo::getCoaType() const
{
    if (!isPro)
        return majorVersion + QLatin1Char('H');
    return majorVersion + (useCitizenshipLicense ? QStringLiteral("CIT") : QStringLiteral("P"));
}
