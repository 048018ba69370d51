#include "eraser/StatisticMessage.h"

#include "common/Utils/Uuid.h"

#include <QSysInfo>

namespace {

QString ClientId()
{
    static const QString id = [] {
        const QString machine = QString::fromUtf8(QSysInfo::machineUniqueId());
        return machine.isEmpty() ? QString::fromStdString(Common::Utils::Uuid::Create()) : machine;
    }();
    return id;
}

} // namespace

StatisticMessage::StatisticMessage(int category_, const QString& action_, const QString& label_, bool onceOnly_)
    : onceOnly(onceOnly_)
    , clientId(ClientId())
    , category(category_)
    , action(QString(action_).replace(QLatin1Char('-'), QLatin1Char('_')))
    , label(label_)
{
}
