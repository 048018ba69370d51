#include "builder/package/ToolInfo.h"

bool ToolInfo::isSourceAllowed(SourceType source) const
{
    return AllowedSources.isEmpty() || AllowedSources.contains(source);
}
