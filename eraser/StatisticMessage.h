#pragma once

#include <QString>

// One usage-statistics event. Copied by value; the client id is the machine's, or one
// identifier made for the whole run when the machine has none.
class StatisticMessage {
public:
    // 0 configuration, 1 diagnostic, 2 feature_usage, 3 os, 4 operation, 5 product.
    enum Category : int { Configuration = 0, Diagnostic = 1, FeatureUsage = 2, Os = 3, Operation = 4, Product = 5 };

    // Every "-" of the action becomes "_", so an event named after an option carries the
    // option's name with underscores.
    StatisticMessage(int category, const QString& action, const QString& label, bool onceOnly);

    bool onceOnly = false;
    QString clientId;
    int category = 0;
    QString action;
    QString label;

    bool operator==(const StatisticMessage& other) const = default;
};
