#include "builder/package/SourceType.h"

SourceType parseSourceType(const QString& text)
{
    const QString word = text.toLower();
    if (word == QLatin1String("adk") || word == QLatin1String("winpe") || word == QLatin1String("pe"))
        return SourceType::Adk;
    if (word == QLatin1String("wim"))
        return SourceType::WimFile;
    if (word == QLatin1String("winre") || word == QLatin1String("re"))
        return SourceType::RecoveryEnvironment;
    return SourceType::None;
}
