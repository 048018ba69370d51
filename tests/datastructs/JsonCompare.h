#pragma once

// Compares a written JSON document with an expected one, member order included
// (RapidJSON's own equality ignores the order of object members).

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <string>

namespace JsonCompare {

inline std::string KindOf(const rapidjson::Value& v)
{
    if (v.IsNull())
        return "null";
    if (v.IsBool())
        return "bool";
    if (v.IsObject())
        return "object";
    if (v.IsArray())
        return "array";
    if (v.IsString())
        return "string";
    if (v.IsDouble())
        return "double";
    return "integer";
}

inline ::testing::AssertionResult Same(const rapidjson::Value& actual, const rapidjson::Value& expected,
                                       const std::string& path)
{
    if (KindOf(actual) != KindOf(expected)) {
        return ::testing::AssertionFailure()
            << path << ": kind " << KindOf(actual) << ", expected " << KindOf(expected);
    }
    if (actual.IsObject()) {
        if (actual.MemberCount() != expected.MemberCount()) {
            auto failure = ::testing::AssertionFailure()
                << path << ": " << actual.MemberCount() << " members, expected " << expected.MemberCount()
                << "; actual keys:";
            for (auto it = actual.MemberBegin(); it != actual.MemberEnd(); ++it) {
                failure << " " << it->name.GetString();
            }
            return failure;
        }
        auto a = actual.MemberBegin();
        auto e = expected.MemberBegin();
        for (; a != actual.MemberEnd(); ++a, ++e) {
            const std::string an(a->name.GetString(), a->name.GetStringLength());
            const std::string en(e->name.GetString(), e->name.GetStringLength());
            if (an != en) {
                return ::testing::AssertionFailure() << path << ": key \"" << an << "\", expected \"" << en << "\"";
            }
            auto inner = Same(a->value, e->value, path + "/" + an);
            if (!inner)
                return inner;
        }
        return ::testing::AssertionSuccess();
    }
    if (actual.IsArray()) {
        if (actual.Size() != expected.Size()) {
            return ::testing::AssertionFailure()
                << path << ": " << actual.Size() << " elements, expected " << expected.Size();
        }
        for (rapidjson::SizeType i = 0; i < actual.Size(); ++i) {
            auto inner = Same(actual[i], expected[i], path + "[" + std::to_string(i) + "]");
            if (!inner)
                return inner;
        }
        return ::testing::AssertionSuccess();
    }
    if (actual.IsString()) {
        const std::string as(actual.GetString(), actual.GetStringLength());
        const std::string es(expected.GetString(), expected.GetStringLength());
        if (as != es)
            return ::testing::AssertionFailure() << path << ": \"" << as << "\", expected \"" << es << "\"";
        return ::testing::AssertionSuccess();
    }
    if (actual.IsDouble()) {
        if (actual.GetDouble() != expected.GetDouble()) {
            return ::testing::AssertionFailure()
                << path << ": " << actual.GetDouble() << ", expected " << expected.GetDouble();
        }
        return ::testing::AssertionSuccess();
    }
    if (actual != expected) {
        return ::testing::AssertionFailure() << path << ": values differ";
    }
    return ::testing::AssertionSuccess();
}

// Both texts are parsed; a text that is not JSON fails with the parser's message.
inline ::testing::AssertionResult SameJson(const std::string& actualText, const std::string& expectedText)
{
    rapidjson::Document actual;
    actual.Parse(actualText.c_str(), actualText.size());
    if (actual.HasParseError()) {
        return ::testing::AssertionFailure()
            << "written text is not JSON: " << rapidjson::GetParseError_En(actual.GetParseError()) << " at "
            << actual.GetErrorOffset() << "\n"
            << actualText;
    }
    rapidjson::Document expected;
    expected.Parse(expectedText.c_str(), expectedText.size());
    if (expected.HasParseError()) {
        return ::testing::AssertionFailure()
            << "expected text is not JSON: " << rapidjson::GetParseError_En(expected.GetParseError()) << " at "
            << expected.GetErrorOffset();
    }
    auto result = Same(actual, expected, "");
    if (!result)
        result << "\nwritten: " << actualText;
    return result;
}

// The message form is one line without any whitespace outside strings.
inline bool IsCompact(const std::string& text)
{
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            return false;
        }
    }
    return true;
}

} // namespace JsonCompare
