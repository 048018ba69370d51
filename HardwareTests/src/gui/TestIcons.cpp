#include "HardwareTests/src/gui/TestIcons.h"

#include <QIcon>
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

namespace zkq::vormish {

QPixmap loadIcon(const QString& name, const QSize& size)
{
    return QIcon(QStringLiteral(":/vormish/resources/icons/") + name).pixmap(size, QIcon::Normal, QIcon::Off);
}

} // namespace zkq::vormish
