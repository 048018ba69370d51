/*
 * Shapes combo box texts to a given width through the shared string helpers; Fit truncates before
 * it centres, so that Centre only has padding left to add.
 */
#include "Tui/ComboText.h"

#include "common/Utils/String.h"

#include <QCoreApplication>
#include <QString>

namespace Tui::ComboText {

std::string NoSelection()
{
    return QCoreApplication::translate("Tui::ComboBox", "-- No Selection --").toStdString();
}

std::string Centre(const std::string& text, int width)
{
    return Common::Utils::String::CenterText(QString::fromStdString(text), width, QLatin1Char(' ')).toStdString();
}

std::string Fit(const std::string& text, int width)
{
    return Centre(Common::Utils::String::Truncate(text, width, true), width);
}

} // namespace Tui::ComboText
