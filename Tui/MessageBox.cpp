#include "Tui/MessageBox.h"

#include "Tui/HBoxLayout.h"
#include "Tui/Label.h"
#include "Tui/SlimButton.h"
#include "Tui/Toolkit/Desktop.h"
#include "Tui/Toolkit/Program.h"
#include "Tui/VBoxLayout.h"
#include "common/Utils/String.h"

#include <QRegularExpression>

#include <algorithm>

namespace Tui {

namespace {

// The widest box at 80 columns and more; narrower desktops get narrower text.
int MaxTextWidth()
{
    const Tk::Program* app = Tk::Program::application;
    if (!app || !app->deskTop)
        return 80;
    return std::clamp(app->deskTop->size.x - 4, 1, 80);
}

} // namespace

MessageBox::Measure MessageBox::MeasureText(const QString& text, int maxWidth)
{
    const QStringList lines = text.split('\n');
    const int cap = std::max(1, maxWidth);
    Measure m;
    m.width = std::min(50, cap);
    for (const QString& line : lines) {
        const int l = static_cast<int>(line.size());
        if (l >= cap)
            m.width = cap;
        else if (l > m.width)
            m.width = l;
    }
    for (const QString& line : lines) {
        const int l = static_cast<int>(line.size());
        if (l <= m.width)
            m.rows += 1;
        else
            m.rows += (l - m.width + m.width - 1) / m.width;
    }
    m.rows += 1;
    return m;
}

MessageBox::MessageBox(const QString& text, int buttons, int dismissSeconds)
    : Dialog(Tk::Rect(0, 0, 0, 0), tr("Important!"))
{
    // No box may be left without a way to close it.
    if (buttons <= 0 && dismissSeconds <= 0)
        buttons = mfOKButton;
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    const QString shown = text.contains(tag) ? Common::Utils::String::HtmlToPlainText(text) : text;
    const int maxWidth = MaxTextWidth();
    const Measure box = MeasureText(text, maxWidth);
    const Measure inner = MeasureText(shown, maxWidth);
    locate(Tk::Rect(0, 0, box.width + 4, box.rows + (buttons > 0 ? 6 : 3)));

    layout = std::make_unique<VBoxLayout>();
    layout->SetMargins(2, 2, 1, 1)->SetSpacing(1);
    label = new Label(Tk::Rect(0, 0, inner.width, inner.rows), shown);
    layout->AddView(label);
    if (buttons > 0) {
        auto* row = new HBoxLayout();
        row->SetMargins(0, 0, 0, 0)->SetSpacing(1);
        const struct {
            int bit;
            QString title;
            std::uint16_t command;
        } kinds[] = {
            { mfYesButton, tr("Yes"), Tk::cmYes },
            { mfNoButton, tr("No"), Tk::cmNo },
            { mfOKButton, tr("OK"), Tk::cmOK },
            { mfCancelButton, tr("Cancel"), Tk::cmCancel },
        };
        for (const auto& k : kinds)
            if (buttons & k.bit)
                row->AddView(new SlimButton(k.title, k.command, Tk::bfDefault));
        layout->AddLayout(row);
    }
    layout->SetGeometry(this, { 0, 0 });

    if (dismissSeconds > 0) {
        // A child of the box: it ends this box only, and goes with it.
        dismissTimer = new QTimer(this);
        dismissTimer->setSingleShot(true);
        // A coarse timer may fire up to 5 % early; the box promises its full seconds.
        dismissTimer->setTimerType(Qt::PreciseTimer);
        dismissTimer->setInterval(dismissSeconds * 1000);
        connect(dismissTimer, &QTimer::timeout, this, [this] {
            // The box's own loop ends at once; when another dialog covers it, as soon as
            // that one has ended.
            if (getState(Tk::sfModal))
                endModal(Tk::cmOK);
        });
    }
}

MessageBox::~MessageBox() = default;

std::uint16_t MessageBox::execute()
{
    if (dismissTimer)
        dismissTimer->start();
    const std::uint16_t result = Dialog::execute();
    if (dismissTimer)
        dismissTimer->stop();
    return result;
}

void MessageBox::handleEvent(Tk::Event& event)
{
    Dialog::handleEvent(event);
    EndOn(event, { Tk::cmOK, Tk::cmCancel, Tk::cmYes, Tk::cmNo });
}

} // namespace Tui
