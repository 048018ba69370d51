/*
 * Bridges UTF-8 standard strings to PathMap, passing the length because a view need not be
 * null-terminated.
 */
#include "winapi/machine/PathText.h"

#include "winapi/machine/PathMap.h"

namespace winapi {

std::string NativePathText(std::string_view windowsPath)
{
    return PathMap::NativePath(QString::fromUtf8(windowsPath.data(), qsizetype(windowsPath.size()))).toStdString();
}

} // namespace winapi
