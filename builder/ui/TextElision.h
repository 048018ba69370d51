#pragma once

#include <QString>

// The text cut to maxLength characters with "..." between its start and its end.
QString elideMiddle(const QString& text, int maxLength);

// The path cut to maxLength characters, keeping the file name and the end of its folder.
QString elidePath(const QString& path, int maxLength);
