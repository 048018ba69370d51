#include "HardwareTests/src/gui/TestIcons.h"

#include <QtGlobal>

// Outside any namespace, as the resource initialiser must be named.
static void initVormishResources()
{
    Q_INIT_RESOURCE(vormish);
}

namespace zkq::vormish::TestIcons {

void registerResources()
{
    initVormishResources();
}

} // namespace zkq::vormish::TestIcons
