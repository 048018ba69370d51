/*
 * Routes the hardware tests' requests for buttons and combo boxes to the program's shared widget
 * helpers.
 */
#include "Gui/Screens/GuiTestDecorator.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/ScrollArea.h"

#include <QComboBox>
#include <QPushButton>

namespace Gui {

QPushButton* GuiTestDecorator::createPushButton(const QString& text, const QString& toolTip, QWidget* parent)
{
    return Utils::CreatePushButton(text, toolTip, parent);
}

QComboBox* GuiTestDecorator::createComboBox(const QString& placeholderText, QWidget* parent)
{
    return Utils::CreateComboBox(placeholderText, parent);
}

QScrollArea* GuiTestDecorator::createScrollArea(QWidget* parent)
{
    // Created directly, since there is no content widget yet that Utils::CreateScrollArea could
    // wrap.
    return new ScrollArea(parent);
}

} // namespace Gui
