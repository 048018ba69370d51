#pragma once

#include <QString>
#include <QStringList>

// An action a form item runs: a known name and its arguments (Variables of other items).
// Empty, doing nothing, when Name is empty.
struct ConfigItemAction {
    static constexpr const char* ToggleEnabled = "toggleEnabled";
    static constexpr const char* ToggleVisible = "toggleVisible";
    static constexpr const char* ValidateMcCredentials = "validateMcCredentials";

    // The least number of arguments of a known action; -1 for any other name.
    static int leastArguments(const QString& name);

    bool isEmpty() const { return Name.isEmpty(); }

    QString Name;
    QStringList Arguments;
};
