#pragma once

#include "builder/services/OfflineHive.h"

#include <QString>

#include <optional>

// Sets and reads values of a loaded image hive. Every operation of an editor whose hive
// did not load returns that failure and touches nothing. Multi-string values are one text
// whose entries are separated by the two characters backslash and zero.
class RegEditor : public OfflineHive {
public:
    using OfflineHive::OfflineHive;

    // Creates the key when missing and sets one value of type "REG_SZ", "REG_EXPAND_SZ",
    // "REG_DWORD" (unsigned 32-bit decimal text) or "REG_MULTI_SZ" (names compared
    // case-sensitively). The key stays created when the type or value is refused.
    ErrorStatus add(const QString& keyPath, const QString& valueName, const QString& typeName,
                    const QString& valueText) const;

    // Adds the entry last to a multi-string value unless it is one of its entries already.
    ErrorStatus appendMultiString(const QString& keyPath, const QString& valueName, const QString& entry) const;

    // The value as text; none when it cannot be read or is of another type.
    std::optional<QString> read(const QString& keyPath, const QString& valueName) const;
};
