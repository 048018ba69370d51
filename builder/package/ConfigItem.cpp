/*
 * Moves form items between their JSON definition, memory and an options file of key=value lines.
 * parseItems builds the item tree from JSON, and parseConfiguration builds a flat list from an
 * options file's text. Both pass values through setValue, which decrypts a text with the encrypted
 * prefix and marks the item, so that fileValue encrypts it again on the way out. saveConfiguration
 * walks the tree with CollectLines, which asks fileKey and fileValue for each line, and touches
 * the file only when every line was accepted.
 */
#include "builder/package/ConfigItem.h"

#include "builder/package/EncryptedValues.h"
#include "builder/services/FileUtilities.h"
#include "common/Trust/OwnFile.h"

#include "reimaging/Crypto/lib/EncryptedValue.h"

#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

Q_LOGGING_CATEGORY(lcBuilderForm, "builder.form")

const QString EncryptedPrefix = QString::fromLatin1(CorvaneCrypto::EncryptedValue::Prefix.data(),
                                                    qsizetype(CorvaneCrypto::EncryptedValue::Prefix.size()));
const QString DefaultSeparator = QStringLiteral(",");
const QByteArray LineEnd = QByteArrayLiteral("\r\n");

// An unknown or missing word gives Undetermined, which for a form item means that it appears in
// both methods.
BuildMode ParseBuildMode(const QString& word)
{
    const QString lower = word.toLower();
    if (lower == QLatin1String("simple"))
        return BuildMode::Simple;
    if (lower == QLatin1String("advanced"))
        return BuildMode::Advanced;
    return BuildMode::Undetermined;
}

// The options file's reading of a value as a switch.
bool ConvertsToTrue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() != 0;
    // Any other type is judged by its text: empty, "0" and "false" in any case are off, and
    // everything else is on, even "no" or "0.0".
    default: {
        const QString text = value.toString();
        return !(text.isEmpty() || text == QLatin1String("0")
                 || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    }
    }
}

// The file's name without its folder, whichever separator the path uses.
QString FileName(const QString& path)
{
    // A separator that is not found counts as -1, so a bare name is returned whole. In
    // "C:\a/b.txt" the separators are at 2 and 4, and the name starts at 5.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// The file holds one entry per line, so a line break inside a key or value would be read back as a
// further entry.
bool BreaksLine(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

bool IsContainer(const ConfigItem& item)
{
    return item.isType(ConfigItemType::Accordion) || item.isType(ConfigItemType::Group);
}

// The lines of the items a save writes, in form order; false at the first key or value
// that would add lines of its own to the file.
bool CollectLines(const QList<ConfigItem>& items, BuildMode mode, QByteArray& lines)
{
    for (const ConfigItem& item : items) {
        // The test comes before the descent into children, so a hidden, disabled or other-mode
        // container takes its whole subtree out of the file.
        if (!item.appearsOn(mode) || !item.Visible || !item.Enabled)
            continue;
        if (IsContainer(item)) {
            if (!CollectLines(item.Children, mode, lines))
                return false;
            continue;
        }
        // A flag has no value to put after '=': fileValue is empty for it, and fileKey alone tells
        // whether it is set.
        if (item.isType(ConfigItemType::Flag))
            continue;
        // With true, an item without a value gives an empty key and is skipped below. A Bool keeps
        // its key, so an unset one is still written as "key=false".
        const QString key = item.fileKey(true);
        const QString value = item.fileValue();
        if (key.isEmpty() || value.isEmpty())
            continue;
        // parseConfiguration cuts at the first '=', so a key must not contain one, while a value
        // may: "a=b=c" reads back as key "a" and value "b=c".
        if (BreaksLine(key) || key.contains(QLatin1Char('=')) || BreaksLine(value)) {
            qCDebug(lcBuilderForm) << "Refusing to write an option whose key or value breaks its line:" << key;
            return false;
        }
        lines += key.toUtf8() + '=' + value.toUtf8() + LineEnd;
    }
    return true;
}

} // namespace

ConfigItem::ConfigItem()
    : Id(QUuid::createUuid())
{
}

// The value is stored as given; unlike setValue, this does not look for the encrypted prefix.
ConfigItem::ConfigItem(QString variable, QVariant value, QString key)
    : Variable(std::move(variable))
    , Id(QUuid::createUuid())
    , Key(std::move(key))
    , Value(std::move(value))
{
}

bool ConfigItem::appearsOn(BuildMode mode) const
{
    // The two sides are not alike: an Undetermined item appears in every mode, but an Undetermined
    // mode shows only Undetermined items.
    return AppearsOn == BuildMode::Undetermined || AppearsOn == mode;
}

bool ConfigItem::hasValue() const
{
    // Judged by the text, so false and 0 count as values ("false", "0"); only an empty text does
    // not.
    return !Value.toString().isEmpty();
}

bool ConfigItem::hasAction() const
{
    // The item's own action counts only with both a name and arguments; a single choice with an
    // action is enough by itself.
    return (!Action.Name.isEmpty() && !Action.Arguments.isEmpty()) || !ChoiceActions.isEmpty();
}

// Supplies what an unset item stands for without storing it: false for a Bool, Minimum for a
// Slider. Value itself stays empty, so hasValue still says no.
QVariant ConfigItem::value() const
{
    switch (Type) {
    case ConfigItemType::Bool:
        return Value.isValid() && !Value.isNull() ? Value : QVariant(false);
    case ConfigItemType::Slider:
        return Value.toString().isEmpty() ? QVariant(Minimum) : Value;
    default:
        return Value;
    }
}

void ConfigItem::setValue(const QVariant& value)
{
    const QString text = value.toString();
    if (text.startsWith(EncryptedPrefix)) {
        // The mark is only ever set here, never cleared: a plain value assigned later to the same
        // item is still treated as secret when saved.
        Encrypted = true;
        Value = decryptText(secretValuePassphrase(), text.mid(EncryptedPrefix.size()));
        return;
    }
    Value = value;
}

QString ConfigItem::fileKey(bool setItemsOnly) const
{
    // Without setItemsOnly the key is returned whatever the type or value.
    if (!setItemsOnly)
        return Key;
    switch (Type) {
    case ConfigItemType::Bool:
        return Key;
    case ConfigItemType::Flag:
        return ConvertsToTrue(Value) ? Key : QString();
    default:
        return hasValue() ? Key : QString();
    }
}

QString ConfigItem::fileValue() const
{
    const QString text = Value.toString();
    const auto secret = [&]() -> QString {
        // An empty secret stays empty instead of becoming the prefix with encrypted nothing, so
        // CollectLines still recognises it as unset.
        if (text.isEmpty())
            return QString();
        return EncryptedPrefix + encryptText(secretValuePassphrase(), text);
    };
    switch (Type) {
    case ConfigItemType::Text:
        return Encrypted ? secret() : text;
    case ConfigItemType::Bool:
        return ConvertsToTrue(Value) ? QStringLiteral("true") : QStringLiteral("false");
    case ConfigItemType::File:
        // Only the file's name is written; the folder it was chosen from does not reach the
        // options file.
        return text.isEmpty() ? QString() : FileName(text);
    case ConfigItemType::None:
    case ConfigItemType::Selection:
    case ConfigItemType::Multiselection:
        return Encrypted ? secret() : text;
    case ConfigItemType::Slider:
        if (Encrypted)
            return secret();
        return text.isEmpty() ? QString::number(Minimum) : text;
    case ConfigItemType::Flag:
    case ConfigItemType::Accordion:
    case ConfigItemType::Button:
    case ConfigItemType::Group:
        return QString();
    }
    return QString();
}

// Reads "name(first, second)" into a name and trimmed arguments. Text of another shape, an unknown
// name or too few arguments all give an empty action, which callers recognise by its empty name.
ConfigItemAction ConfigItem::parseAction(const QString& text)
{
    if (text.isEmpty())
        return {};
    // The match runs to the last ")", so an argument may hold parentheses: "f(a(b), c)" gives
    // "a(b)" and "c".
    static const QRegularExpression call(QStringLiteral("^(\\w+)\\((.*)\\)$"));
    const QRegularExpressionMatch match = call.match(text);
    if (!match.hasMatch())
        return {};
    const QString name = match.captured(1).trimmed();
    const int least = ConfigItemAction::leastArguments(name);
    // A negative count marks a name that leastArguments does not accept.
    if (least < 0)
        return {};
    // Nothing between two commas is no argument, but a blank is an empty one: "a,,b" gives two
    // arguments and "a, ,b" three. An argument cannot contain a comma.
    static const QRegularExpression argument(QStringLiteral("([^,]+)"));
    QStringList arguments;
    for (const QRegularExpressionMatch& found : argument.globalMatch(match.captured(2)))
        arguments.append(found.captured(1).trimmed());
    if (arguments.size() < least)
        return {};
    return ConfigItemAction { name, arguments };
}

void ConfigItem::parseItems(const QJsonArray& array, QList<ConfigItem>& items)
{
    for (const QJsonValue& element : array) {
        ConfigItem item;
        const QJsonObject object = element.toObject();
        item.setType(parseConfigItemType(object.value(QLatin1String("type")).toString()));
        item.setAppearsOn(ParseBuildMode(object.value(QLatin1String("appearsOn")).toString()));
        item.Name = object.value(QLatin1String("name")).toString();
        item.Variable = object.value(QLatin1String("variable")).toString();
        item.setKey(object.value(QLatin1String("key")).toString());
        // This has to run before the switch below, because the Text case reads the Encrypted mark
        // that setValue may have set.
        item.setValue(object.value(QLatin1String("value")).toVariant());
        item.Required = object.value(QLatin1String("required")).toBool(false);
        item.Enabled = object.value(QLatin1String("enabled")).toBool(true);
        item.Visible = object.value(QLatin1String("visible")).toBool(true);

        const auto readAction = [&] {
            item.Action = parseAction(object.value(QLatin1String("action")).toString());
        };
        const auto readChoices = [&] {
            for (const QJsonValue& choiceValue : object.value(QLatin1String("choices")).toArray()) {
                const QJsonObject choice = choiceValue.toObject();
                const QVariant value = choice.value(QLatin1String("value")).toVariant();
                item.Choices.append({ choice.value(QLatin1String("name")).toString(), value });
                const ConfigItemAction action = parseAction(choice.value(QLatin1String("action")).toString());
                // ChoiceActions pairs the choice's value, as text, with its action; a choice whose
                // action did not parse is still offered but gets no entry.
                if (!action.Name.isEmpty() && !action.Arguments.isEmpty())
                    item.ChoiceActions.append({ value.toString(), action });
            }
            readAction();
        };
        switch (item.type()) {
        case ConfigItemType::Text:
            // A value that arrived encrypted stays secret whatever the key says.
            item.Encrypted = object.value(QLatin1String("encrypted")).toBool(false) || item.Encrypted;
            item.ValidationPattern = object.value(QLatin1String("validationPattern")).toString();
            break;
        case ConfigItemType::File:
            item.Filter = object.value(QLatin1String("filter")).toString();
            break;
        case ConfigItemType::Multiselection: {
            const QString separator = object.value(QLatin1String("separator")).toString();
            item.Separator = separator.isEmpty() ? DefaultSeparator : separator;
            readChoices();
            break;
        }
        case ConfigItemType::Selection:
            readChoices();
            break;
        case ConfigItemType::Bool:
        case ConfigItemType::Flag:
        case ConfigItemType::Button:
            readAction();
            break;
        case ConfigItemType::Accordion:
            // Children go through the same parsing, so containers may nest to any depth.
            parseItems(object.value(QLatin1String("configuration")).toArray(), item.Children);
            break;
        case ConfigItemType::Slider:
            item.Minimum = object.value(QLatin1String("minimum")).toInt(0);
            item.Maximum = object.value(QLatin1String("maximum")).toInt(100);
            item.Step = object.value(QLatin1String("step")).toInt(1);
            break;
        case ConfigItemType::Group:
            item.Exclusive = object.value(QLatin1String("exclusive")).toBool(false);
            parseItems(object.value(QLatin1String("configuration")).toArray(), item.Children);
            break;
        case ConfigItemType::None:
            break;
        }
        // Items of type None are dropped only here, after their fields were read; the rest of the
        // array is still parsed.
        if (item.isType(ConfigItemType::None))
            continue;
        // The made-up name is random, so it differs from one parse to the next and cannot be
        // relied on to find the item again.
        if (item.Variable.isEmpty())
            item.Variable = QUuid::createUuid().toString(QUuid::WithoutBraces);
        items.append(item);
    }
}

bool ConfigItem::saveConfiguration(const QString& path, const QList<ConfigItem>& items, BuildMode mode)
{
    QByteArray lines;
    // Lines are gathered in memory first, so a refused item ends the save before the file is
    // opened.
    if (!CollectLines(items, mode, lines))
        return false;
    // Written whole or not at all: a refused or failed write keeps the previous file.
    QSaveFile file(nativeFilePath(toLongPath(path)));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The result of write is not needed: after a failed write QSaveFile's commit returns false and
    // leaves the old file in place.
    file.write(lines);
    return file.commit();
}

QList<ConfigItem> ConfigItem::loadConfiguration(const QString& path, QString* why)
{
    // An options file holds a few hundred short lines.
    constexpr qint64 maxBytes = 1024 * 1024;
    QString refusal;
    QByteArray content;
    const int fd = Common::Trust::OwnFile::OpenNamedForRead(nativeFilePath(toLongPath(path)), &refusal);
    // The read is tried only with a valid descriptor; whichever step refuses leaves its reason in
    // refusal.
    if (fd < 0 || !Common::Trust::OwnFile::ReadSteeringFile(fd, maxBytes, content, &refusal)) {
        qCWarning(lcBuilderForm).noquote() << "Configuration file" << path << "refused:" << refusal;
        // An empty list also comes from a file without entries, so a caller that must tell the two
        // apart passes why, which is written only on refusal.
        if (why)
            *why = refusal;
        return {};
    }
    content.replace("\r\n", "\n");
    return parseConfiguration(QString::fromUtf8(content));
}

QList<ConfigItem> ConfigItem::parseConfiguration(const QString& text)
{
    QList<ConfigItem> items;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        // Trims the line and shrinks each inner run of whitespace to one blank, so "k=a   b" gives
        // the value "a b". Empty lines, "#" lines and lines without '=' are skipped.
        const QString line = raw.simplified();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        // Only key and value are filled in; type, name and the other fields keep their defaults,
        // since the file does not carry them.
        ConfigItem item;
        item.setKey(line.left(equals));
        item.setValue(line.mid(equals + 1));
        items.append(item);
    }
    return items;
}
