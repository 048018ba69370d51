#include "builder/image/StatisticMessage.h"

#include <QSysInfo>
#include <QUuid>

namespace {

// Made at start-up, so every message of a run on a machine without an identifier names
// the same client.
const QString RunClientId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();

QString ClientId()
{
    const QString machine = QString::fromUtf8(QSysInfo::machineUniqueId());
    return machine.isEmpty() ? RunClientId : machine;
}

} // namespace

StatisticMessage::StatisticMessage(const QString& category, const QString& action, const QString& label)
    : clientId(ClientId())
    , category(category)
    , action(action)
    , label(label)
{
}

void StatisticMessage::registerMetaTypes()
{
    qRegisterMetaType<StatisticMessage>();
    qRegisterMetaType<QList<StatisticMessage>>();
}
