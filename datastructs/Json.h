#pragma once

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Common::DataStructs {

// The two JSON forms every record writer is overloaded on: the indented report form
// and the compact message form.
using JsonBuffer = rapidjson::StringBuffer;
using ReportWriter = rapidjson::PrettyWriter<JsonBuffer>;
using MessageWriter = rapidjson::Writer<JsonBuffer>;

// Plain text of one parsed value: objects and arrays give "", anything else is
// written compactly with blanks and quotation marks stripped at both ends.
std::string JsonValueToText(const rapidjson::Value& value);

namespace Json {

template <class W>
inline constexpr bool IsReportForm = std::is_same_v<W, ReportWriter>;

template <class T>
struct IsVector : std::false_type {
};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
};

template <class T>
struct IsSharedPtr : std::false_type {
};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
};

template <class T>
struct IsStringMap : std::false_type {
};
template <class C, class A>
struct IsStringMap<std::map<std::string, std::string, C, A>> : std::true_type {
};

template <class W>
void Key(W& writer, std::string_view key)
{
    writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

template <class W>
void String(W& writer, std::string_view text)
{
    // The length is passed so that embedded zero bytes are written as \u0000.
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// Writes one value by its C++ type; records are written through their own WriteJson
// in the writer's form, empty shared pointers as null.
template <class W, class T>
void Value(W& writer, const T& value)
{
    if constexpr (std::is_same_v<T, std::string>) {
        String(writer, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        writer.Bool(value);
    } else if constexpr (std::is_enum_v<T>) {
        Value(writer, static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_signed_v<T> && sizeof(T) <= 4) {
            writer.Int(static_cast<int>(value));
        } else if constexpr (std::is_signed_v<T>) {
            writer.Int64(static_cast<std::int64_t>(value));
        } else if constexpr (sizeof(T) <= 4) {
            writer.Uint(static_cast<unsigned>(value));
        } else {
            writer.Uint64(static_cast<std::uint64_t>(value));
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        // The writer refuses NaN and infinity and would leave a broken document;
        // 0.0 keeps the key a number.
        const double d = static_cast<double>(value);
        writer.Double(std::isfinite(d) ? d : 0.0);
    } else if constexpr (IsVector<T>::value) {
        writer.StartArray();
        for (const auto& element : value) {
            Value(writer, element);
        }
        writer.EndArray();
    } else if constexpr (IsSharedPtr<T>::value) {
        if (value) {
            Value(writer, *value);
        } else {
            writer.Null();
        }
    } else if constexpr (IsStringMap<T>::value) {
        writer.StartObject();
        for (const auto& [k, v] : value) {
            Key(writer, k);
            String(writer, v);
        }
        writer.EndObject();
    } else {
        value.WriteJson(writer);
    }
}

template <class W, class T>
void Field(W& writer, std::string_view key, const T& value)
{
    Key(writer, key);
    Value(writer, value);
}

// Overload for literals and other character arrays written as texts.
template <class W>
void Field(W& writer, std::string_view key, const char* value)
{
    Key(writer, key);
    String(writer, value);
}

template <class T>
std::string ToReportText(const T& record)
{
    JsonBuffer buffer;
    ReportWriter writer(buffer);
    record.WriteJson(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

template <class T>
std::string ToMessageText(const T& record)
{
    JsonBuffer buffer;
    MessageWriter writer(buffer);
    record.WriteJson(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace Json

} // namespace Common::DataStructs
