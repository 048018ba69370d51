#include "builder/ui/SvgImages.h"

#include <QDebug>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

QString readSvgResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Failed to open SVG resource:" << path;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QPixmap renderSvg(const QString& svg, const QList<QPair<QString, QString>>& replacements, QSize size)
{
    QString text = svg;
    for (const auto& [from, to] : replacements)
        text.replace(from, to, Qt::CaseInsensitive);
    QSvgRenderer renderer(text.toUtf8());
    if (!renderer.isValid()) {
        qWarning() << "Failed to parse SVG data:" << svg;
        return {};
    }
    if (size.width() < 0 || size.height() < 0)
        size = renderer.defaultSize();
    if (size.width() <= 0 || size.height() <= 0) {
        qWarning() << "SVG has invalid dimensions:" << size;
        return {};
    }
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}
