#include "builder/services/RegEditor.h"

#include "builder/image/SystemError.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <cstring>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcBuilderRegEditor, "builder.registry")

const QString multiStringSeparator = QStringLiteral("\\0");

// Each text followed by its NUL, and a list by one more.
std::wstring Terminated(const QStringList& texts, bool list)
{
    QString joined;
    for (const QString& text : texts)
        joined += text + QChar(0);
    if (list)
        joined += QChar(0);
    return joined.toStdWString();
}

} // namespace

ErrorStatus RegEditor::add(const QString& keyPath, const QString& valueName, const QString& typeName,
                           const QString& valueText) const
{
    if (m_status.code != ErrorStatus::Success)
        return m_status;
    const KeyPath path = splitPath(keyPath);
    KeyHandle key;
    LSTATUS result = RegCreateKeyExW(path.root, path.subKey.c_str(), 0, nullptr, REG_OPTION_BACKUP_RESTORE,
                                     KEY_SET_VALUE, nullptr, &key.key, nullptr);
    if (result != ERROR_SUCCESS)
        return makeSystemError(DWORD(result));

    DWORD type = REG_NONE;
    std::wstring text;
    DWORD number = 0;
    const BYTE* data = nullptr;
    DWORD size = 0;
    if (typeName == QLatin1String("REG_SZ") || typeName == QLatin1String("REG_EXPAND_SZ")) {
        type = typeName == QLatin1String("REG_SZ") ? REG_SZ : REG_EXPAND_SZ;
        text = Terminated({ valueText }, false);
    } else if (typeName == QLatin1String("REG_DWORD")) {
        bool ok = false;
        const qulonglong parsed = valueText.toULongLong(&ok, 10);
        // Storing 0 for a mistyped number would pass unnoticed into the image.
        if (!ok || parsed > 0xFFFFFFFFull || valueText.startsWith(QLatin1Char('+')) || valueText.trimmed() != valueText)
            return ErrorStatus(ErrorStatus::RegistryEditFailed,
                               QCoreApplication::translate("QObject", "Invalid REG_DWORD value: %1").arg(valueText));
        type = REG_DWORD;
        number = DWORD(parsed);
        data = reinterpret_cast<const BYTE*>(&number);
        size = sizeof(number);
    } else if (typeName == QLatin1String("REG_MULTI_SZ")) {
        type = REG_MULTI_SZ;
        const QStringList parts = valueText.split(multiStringSeparator, Qt::SkipEmptyParts);
        text = parts.isEmpty() ? std::wstring(1, L'\0') : Terminated(parts, true);
    } else {
        qCDebug(lcBuilderRegEditor) << "RegEditor::add - unknown type:" << typeName;
        return ErrorStatus(ErrorStatus::RegistryEditFailed,
                           QCoreApplication::translate("QObject", "Unknown registry value type: %1").arg(typeName));
    }
    if (type != REG_DWORD) {
        data = reinterpret_cast<const BYTE*>(text.data());
        size = DWORD(text.size() * sizeof(wchar_t));
    }
    result = RegSetValueExW(key.key, valueName.toStdWString().c_str(), 0, type, data, size);
    if (result != ERROR_SUCCESS)
        return makeSystemError(DWORD(result));
    return {};
}

ErrorStatus RegEditor::appendMultiString(const QString& keyPath, const QString& valueName, const QString& entry) const
{
    if (m_status.code != ErrorStatus::Success)
        return m_status;
    QStringList parts;
    if (const auto current = read(keyPath, valueName); current && !current->isEmpty()) {
        parts = current->split(multiStringSeparator, Qt::SkipEmptyParts);
        if (parts.contains(entry, Qt::CaseSensitive))
            return {};
    }
    parts.append(entry);
    return add(keyPath, valueName, QStringLiteral("REG_MULTI_SZ"), parts.join(multiStringSeparator));
}

std::optional<QString> RegEditor::read(const QString& keyPath, const QString& valueName) const
{
    if (m_status.code != ErrorStatus::Success)
        return std::nullopt;
    const KeyPath path = splitPath(keyPath);
    KeyHandle key;
    if (RegOpenKeyExW(path.root, path.subKey.c_str(), 0, KEY_QUERY_VALUE, &key.key) != ERROR_SUCCESS)
        return std::nullopt;
    const std::wstring name = valueName.toStdWString();
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key.key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<BYTE> buffer(size, 0);
    if (RegQueryValueExW(key.key, name.c_str(), nullptr, &type, buffer.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    const auto* units = reinterpret_cast<const wchar_t*>(buffer.data());
    const qsizetype count = qsizetype(size / sizeof(wchar_t));
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        QString text = QString::fromWCharArray(units, count);
        if (text.endsWith(QChar(0)))
            text.chop(1);
        return text;
    }
    case REG_DWORD: {
        if (size < sizeof(DWORD))
            return std::nullopt;
        DWORD number = 0;
        std::memcpy(&number, buffer.data(), sizeof(number));
        return QString::number(number);
    }
    case REG_MULTI_SZ: {
        QStringList entries;
        for (const QString& part : QString::fromWCharArray(units, count).split(QChar(0))) {
            if (part.isEmpty())
                break;
            entries.append(part);
        }
        return entries.join(multiStringSeparator);
    }
    default:
        return std::nullopt;
    }
}
