#include "eraser/Program/FrontEnds.h"

#include "Gui/Main.h"
#include "Gui/Utils/Initialization.h"
#include "common/Options.h"
#include "eraser/Program/FrontEndRegistry.h"
#include "Tui/TextModeFrontEnd.h"

#include <QApplication>

void RegisterFrontEnds(FrontEndRegistry& registry)
{
    // Scaling and look are the graphical library's, applied on every start as the
    // program's windows and dialogs all take them.
    registry.SetStartUp({ [] {
                             Gui::Utils::ConfigureUiScaling(Options::Global(), &Gui::Utils::ReadPrimaryScreen);
                             Gui::Utils::ConfigurePlatform();
                         },
                          [] {
                              Gui::Utils::ApplyApplicationLook(*qApp);
                          } });
    registry.Add(FrontEndRegistry::Kind::TextMode,
                 { {},
                   [] {
                       Tui::TextModeFrontEnd::PrepareApplication();
                   },
                   [](Controller& controller, const FrontEndRegistry::TellCaller& tellCaller) {
                       return Tui::TextModeFrontEnd::Run(controller, tellCaller);
                   } });
    // The window wires itself to the Controller and only then starts it.
    registry.Add(FrontEndRegistry::Kind::Graphical,
                 { {}, {}, [](Controller& controller, const FrontEndRegistry::TellCaller&) {
                      Gui::Main window(controller);
                      window.show();
                      return QApplication::exec();
                  } });
}
