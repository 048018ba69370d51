#include "Tui/EulaDialog.h"

#include "Tui/Collection.h"
#include "Tui/SlimButton.h"
#include "Tui/Toolkit/ListBox.h"
#include "Tui/Toolkit/ScrollBar.h"
#include "common/Utils/ResourcePath.h"
#include "common/Utils/String.h"

#include <QFile>
#include <QRegularExpression>

namespace Tui {

namespace {
constexpr int kWrapWidth = 95;
} // namespace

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
        lines << QString();
    }
    return lines;
}

QStringList EulaDialog::LinesFromResource(const QString& name)
{
    QFile file(Common::Utils::ResourcePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return LinesFromHtml(QString::fromUtf8(file.readAll()));
}

EulaDialog::EulaDialog()
    : Dialog(Tk::Rect(0, 0, 102, 21), tr("End User License Agreement"))
{
    scrollBar = new Tk::ScrollBar(Tk::Rect(100, 1, 101, 18));
    insert(scrollBar);
    list = new Tk::ListBox(Tk::Rect(1, 1, 100, 18), scrollBar);
    insert(list);
    ok = new SlimButton(Tk::Rect(1, 19, 14, 20), tr("OK"), Tk::cmOK, Tk::bfDefault);
    insert(ok);
    auto lines = std::make_unique<Collection>();
    for (const QString& line : LinesFromResource(QStringLiteral("EULA.html")))
        lines->Add(line);
    list->newList(std::move(lines));
}

void EulaDialog::handleEvent(Tk::Event& event)
{
    Dialog::handleEvent(event);
    EndOn(event, { Tk::cmOK });
}

} // namespace Tui
