#pragma once

// Sizes, the build's secret-value passphrase and text splitting that the reimaging tests share.

#include "BuildSecrets.h"

#include <QtGlobal>

#include <sstream>
#include <string>
#include <vector>

namespace ReimagingTestSupport {

inline constexpr qint64 kMiB = 1024 * 1024;

inline const std::string Passphrase(BuildSecrets::SecretValuePassphrase);

// The text's lines without their line ends; a last line without one counts too.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

} // namespace ReimagingTestSupport
