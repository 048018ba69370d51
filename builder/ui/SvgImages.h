#pragma once

#include <QList>
#include <QPair>
#include <QPixmap>
#include <QSize>
#include <QString>

// The text of an SVG file or resource; empty, with a warning, when it cannot be opened.
QString readSvgResource(const QString& path);

// The SVG drawn on a transparent pixmap after each (from, to) replacement, case-insensitive;
// a negative width or height means the image's own size. A null pixmap, with a warning,
// when the data or the size is unusable.
QPixmap renderSvg(const QString& svg, const QList<QPair<QString, QString>>& replacements = {},
                  QSize size = QSize(-1, -1));
