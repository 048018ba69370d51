#pragma once

#include "builder/package/BuildMode.h"
#include "builder/package/ConfigItemAction.h"
#include "builder/package/ConfigItemType.h"

#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUuid>
#include <QVariant>

class QFormLayout;
class QWidget;

// One item of a product's configuration form: a field, a check box, a choice, a slider or
// a section holding other items. Its Key names the product option it sets in the options
// file, its Variable the placeholder it fills in the product's files. A value type; copies
// keep the Id, and two items are equal when their Ids are.
class ConfigItem {
public:
    // An item of no type with the defaults and a new Id; Variable stays empty.
    ConfigItem();
    // The same with Variable, Value (stored as given, never decrypted) and Key set.
    ConfigItem(QString variable, QVariant value, QString key);

    bool operator==(const ConfigItem& other) const { return Id == other.Id; }

    // Appends the items of a manifest's "configuration" array; elements of no known type
    // are dropped with everything below them. Never fails: wrong JSON types give defaults.
    static void parseItems(const QJsonArray& array, QList<ConfigItem>& items);
    // "name(arg, ...)" for a known action with at least its least number of arguments;
    // the empty action for anything else.
    static ConfigItemAction parseAction(const QString& text);

    ConfigItemType type() const { return Type; }
    bool isType(ConfigItemType type) const { return Type == type; }
    // Whether the item belongs to the method: AppearsOn is Undetermined or equal.
    bool appearsOn(BuildMode mode) const;
    bool hasValue() const;
    bool hasFilter() const { return !Filter.isEmpty(); }
    bool hasValidationPattern() const { return !ValidationPattern.isEmpty(); }
    bool hasAction() const;

    void setType(ConfigItemType type) { Type = type; }
    void setAppearsOn(BuildMode mode) { AppearsOn = mode; }
    void setKey(const QString& key) { Key = key; }

    // The typed value: false for a bool without one, Minimum for a slider without one.
    QVariant value() const;
    // A text starting with "<enc>" is decrypted (empty when it does not decrypt) and
    // marks the item Encrypted; any other value is stored as it is.
    void setValue(const QVariant& value);

    // The key and value as the options file and the placeholders take them.
    QString fileKey(bool setItemsOnly) const;
    QString fileValue() const;

    // Writes the options file of the items that are enabled, visible and on the method,
    // one "key=value" line each, ending in CR LF. False, leaving any previous file whole,
    // when it cannot be written or when a key or value would break the file's lines.
    static bool saveConfiguration(const QString& path, const QList<ConfigItem>& items, BuildMode mode);
    // One untyped item (Key and Value) per "key=value" line; empty when the file cannot
    // be read, or is refused as every steering file the operator names is (not this user's
    // own, others may write it, no regular file, too large), why saying which.
    static QList<ConfigItem> loadConfiguration(const QString& path, QString* why = nullptr);
    // The same of an options file's text.
    static QList<ConfigItem> parseConfiguration(const QString& text);

    QString Name;
    QString Variable;
    bool Required = false;
    bool Encrypted = false;
    bool Enabled = true;
    bool Visible = true;
    QString Separator = QStringLiteral(",");
    qint32 Minimum = 0;
    qint32 Maximum = 100;
    qint32 Step = 1;
    QString Filter;
    QString ValidationPattern;
    QList<ConfigItem> Children;
    QList<QPair<QString, QVariant>> Choices;
    QList<QPair<QString, ConfigItemAction>> ChoiceActions;
    ConfigItemAction Action;
    bool Exclusive = false;
    // Set by the wizard's form; not owned.
    QWidget* ContainerWidget = nullptr;
    QFormLayout* FormLayout = nullptr;
    QUuid Id;
    ConfigItemType Type = ConfigItemType::None;
    BuildMode AppearsOn = BuildMode::Undetermined;
    QString Key;
    QVariant Value;
};
