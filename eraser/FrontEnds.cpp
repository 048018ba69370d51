#include "eraser/FrontEnds.h"

#include "Gui/Utils/Initialization.h"
#include "eraser/FrontEndRegistry.h"
#include "Tui/TextModeFrontEnd.h"

#include <QApplication>

void RegisterFrontEnds(FrontEndRegistry& registry)
{
    // Scaling and look are the graphical library's, applied on every start as the
    // program's windows and dialogs all take them.
    registry.SetStartUp({ [] {
                             Gui::Utils::ConfigureUiScaling();
                             Gui::Utils::ConfigurePlatform();
                         },
                          [] {
                              Gui::Utils::ApplyApplicationLook(*qApp);
                          } });
    Tui::TextModeFrontEnd::Register(registry);
}
