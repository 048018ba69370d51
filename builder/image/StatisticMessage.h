#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One usage event of a build, as the statistics worker uploads it.
class StatisticMessage {
public:
    StatisticMessage() = default;
    // Fills clientId itself: the machine's identifier, else one random UUID for the whole run.
    StatisticMessage(const QString& category, const QString& action, const QString& label);

    // Registers both meta-types for queued signals; called before a build starts.
    static void registerMetaTypes();

    QString clientId;
    QString category;
    QString action;
    QString label;
};

Q_DECLARE_METATYPE(StatisticMessage)
Q_DECLARE_METATYPE(QList<StatisticMessage>)
