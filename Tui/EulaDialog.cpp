/*
 * Shows the licence text in a list dialog, turning an HTML resource into plain lines wrapped at a
 * fixed width.
 */
#include "Tui/EulaDialog.h"

#include "common/Utils/ResourcePath.h"
#include "common/Utils/String.h"

#include <QFile>
#include <QRegularExpression>

namespace Tui {

namespace {
constexpr int kWrapWidth = 95;
} // namespace

// The trailing space in current counts towards the width. At width 10, "hello " holds 6, so "worl"
// still fits (10) and "world" (11) starts a new line. Words are never split.
QStringList EulaDialog::WrapText(const QString& text, int width)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList lines;
    QString current;
    for (const QString& word : text.split(space, Qt::SkipEmptyParts)) {
        if (word.size() + current.size() > width) {
            lines << current.trimmed();
            current.clear();
        }
        current += word + QLatin1Char(' ');
    }
    if (!current.isEmpty())
        lines << current.trimmed();
    return lines;
}

QStringList EulaDialog::LinesFromHtml(const QString& html)
{
    static const QRegularExpression paragraphBreak(QStringLiteral("\n{2,}"));
    QStringList lines;
    const QString text = Common::Utils::String::HtmlToPlainText(html);
    for (const QString& part : text.split(paragraphBreak, Qt::SkipEmptyParts)) {
        const QString paragraph = part.trimmed();
        if (paragraph.isEmpty())
            continue;
        lines << WrapText(paragraph, kWrapWidth);
        // An empty line follows each paragraph, the last one included.
        lines << QString();
    }
    return lines;
}

// A resource that cannot be opened gives an empty list, so the dialog has no lines to show.
QStringList EulaDialog::LinesFromResource(const QString& name)
{
    QFile file(Common::Utils::ResourcePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return LinesFromHtml(QString::fromUtf8(file.readAll()));
}

EulaDialog::EulaDialog()
    : TextListDialog(tr("End User License Agreement"), LinesFromResource(QStringLiteral("EULA.html")))
{
}

} // namespace Tui
