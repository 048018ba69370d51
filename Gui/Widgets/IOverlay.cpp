#include "Gui/Widgets/IOverlay.h"
