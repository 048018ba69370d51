#pragma once

#include <QString>

// The font's full name, in US English when the font has it, else its first language;
// empty (logged) when the file is no supported font or has no full name.
QString readFontMetadata(const QString& fontFilePath);
