#include "winapi/wmi/WmiValue.h"

#ifndef _WIN32

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cmath>
#include <limits>

namespace winapi::wmi {

namespace {

BSTR ToBstr(const std::string& utf8)
{
    const std::wstring wide = QString::fromStdString(utf8).toStdWString();
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

bool JsonInteger(const QJsonValue& json, std::int64_t* value)
{
    if (json.isString()) {
        bool ok = false;
        const QString text = json.toString();
        *value = text.toLongLong(&ok);
        if (!ok) {
            const qulonglong unsignedValue = text.toULongLong(&ok);
            *value = static_cast<std::int64_t>(unsignedValue);
        }
        return ok;
    }
    if (!json.isDouble())
        return false;
    const double number = json.toDouble();
    if (std::floor(number) != number || std::fabs(number) > 9.2e18)
        return false;
    *value = static_cast<std::int64_t>(number);
    return true;
}

bool Fits32(std::int64_t value)
{
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

} // namespace

WmiValue WmiValue::Int32(std::int32_t value)
{
    WmiValue v;
    v.m_type = VT_I4;
    v.m_integer = value;
    return v;
}

WmiValue WmiValue::UInt32(std::uint32_t value)
{
    WmiValue v;
    v.m_type = VT_UI4;
    v.m_integer = value;
    return v;
}

WmiValue WmiValue::Int64(std::int64_t value)
{
    WmiValue v;
    v.m_type = VT_I8;
    v.m_integer = value;
    return v;
}

WmiValue WmiValue::Text(const std::string& utf8)
{
    WmiValue v;
    v.m_type = VT_BSTR;
    v.m_text = utf8;
    return v;
}

WmiValue WmiValue::Bool(bool value)
{
    WmiValue v;
    v.m_type = VT_BOOL;
    v.m_integer = value ? 1 : 0;
    return v;
}

WmiValue WmiValue::Int32Array(std::vector<std::int32_t> values)
{
    WmiValue v;
    v.m_type = VT_ARRAY | VT_I4;
    v.m_integers = std::move(values);
    return v;
}

WmiValue WmiValue::TextArray(std::vector<std::string> values)
{
    WmiValue v;
    v.m_type = VT_ARRAY | VT_BSTR;
    v.m_texts = std::move(values);
    return v;
}

bool WmiValue::FromJson(const QJsonValue& json, WmiValue* value)
{
    std::int64_t integer = 0;
    switch (json.type()) {
    case QJsonValue::Null:
        *value = Null();
        return true;
    case QJsonValue::Bool:
        *value = Bool(json.toBool());
        return true;
    case QJsonValue::String:
        *value = Text(json.toString().toStdString());
        return true;
    case QJsonValue::Double:
        if (!JsonInteger(json, &integer))
            return false;
        *value = Fits32(integer) ? Int32(static_cast<std::int32_t>(integer)) : Int64(integer);
        return true;
    case QJsonValue::Array: {
        const QJsonArray array = json.toArray();
        std::vector<std::int32_t> numbers;
        std::vector<std::string> texts;
        for (const QJsonValue& item : array) {
            if (item.isString()) {
                texts.push_back(item.toString().toStdString());
            } else if (JsonInteger(item, &integer) && Fits32(integer)) {
                numbers.push_back(static_cast<std::int32_t>(integer));
            } else {
                return false;
            }
        }
        if (!texts.empty() && !numbers.empty())
            return false;
        *value = texts.empty() ? Int32Array(std::move(numbers)) : TextArray(std::move(texts));
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        const QString type = object.value(QStringLiteral("type")).toString();
        const QJsonValue content = object.value(QStringLiteral("value"));
        if (content.isNull() && (type == QLatin1String("VT_NULL") || object.contains(QStringLiteral("value")))) {
            *value = Null();
            return true;
        }
        if (type == QLatin1String("VT_BSTR")) {
            if (content.isString()) {
                *value = Text(content.toString().toStdString());
                return true;
            }
            if (!JsonInteger(content, &integer))
                return false;
            *value = Text(std::to_string(integer));
            return true;
        }
        if (type == QLatin1String("VT_BOOL") && content.isBool()) {
            *value = Bool(content.toBool());
            return true;
        }
        if (!JsonInteger(content, &integer))
            return false;
        if (type == QLatin1String("VT_I4") && Fits32(integer)) {
            *value = Int32(static_cast<std::int32_t>(integer));
        } else if (type == QLatin1String("VT_UI4") && integer >= 0 && integer <= 0xFFFFFFFFLL) {
            *value = UInt32(static_cast<std::uint32_t>(integer));
        } else if (type == QLatin1String("VT_I8")) {
            *value = Int64(integer);
        } else {
            return false;
        }
        return true;
    }
    default:
        return false;
    }
}

bool WmiValue::ToVariant(VARIANT* variant) const
{
    VariantInit(variant);
    switch (m_type) {
    case VT_NULL:
        variant->vt = VT_NULL;
        return true;
    case VT_I4:
        variant->vt = VT_I4;
        variant->lVal = static_cast<LONG>(m_integer);
        return true;
    case VT_UI4:
        variant->vt = VT_UI4;
        variant->ulVal = static_cast<ULONG>(m_integer);
        return true;
    case VT_I8:
        variant->vt = VT_I8;
        variant->llVal = m_integer;
        return true;
    case VT_BOOL:
        variant->vt = VT_BOOL;
        variant->boolVal = m_integer ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
    case VT_BSTR:
        variant->bstrVal = ToBstr(m_text);
        if (!variant->bstrVal)
            return false;
        variant->vt = VT_BSTR;
        return true;
    case VT_ARRAY | VT_I4: {
        SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(m_integers.size()));
        if (!array)
            return false;
        for (std::size_t i = 0; i < m_integers.size(); ++i)
            static_cast<LONG*>(array->pvData)[i] = m_integers[i];
        variant->vt = VT_ARRAY | VT_I4;
        variant->parray = array;
        return true;
    }
    case VT_ARRAY | VT_BSTR: {
        SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(m_texts.size()));
        if (!array)
            return false;
        for (std::size_t i = 0; i < m_texts.size(); ++i)
            static_cast<BSTR*>(array->pvData)[i] = ToBstr(m_texts[i]);
        variant->vt = VT_ARRAY | VT_BSTR;
        variant->parray = array;
        return true;
    }
    default:
        return false;
    }
}

const WmiValue* FindProperty(const WmiRow& row, const std::string& name)
{
    const QString wanted = QString::fromStdString(name);
    for (const auto& [key, value] : row)
        if (QString::fromStdString(key).compare(wanted, Qt::CaseInsensitive) == 0)
            return &value;
    return nullptr;
}

void SetProperty(WmiRow& row, const std::string& name, WmiValue value)
{
    const QString wanted = QString::fromStdString(name);
    for (auto& [key, existing] : row)
        if (QString::fromStdString(key).compare(wanted, Qt::CaseInsensitive) == 0) {
            existing = std::move(value);
            return;
        }
    row.emplace_back(name, std::move(value));
}

} // namespace winapi::wmi

#endif
