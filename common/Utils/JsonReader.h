#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The one reader of JSON that comes from outside the program (workflow files, portal
// answers, expression values). A document is refused before it is parsed when it is
// too large, and while it is parsed when it nests too deeply; the parse never
// recurses, so hostile input cannot exhaust the stack. The getters type-check every
// key: a key of the wrong JSON type reads as missing.
namespace Common::Utils::JsonReader {

inline constexpr std::size_t MaxDocumentBytes = 8u * 1024u * 1024u;
inline constexpr unsigned MaxDepth = 64;

// Parses text into document. False on any refusal or syntax error, with a one-line
// reason (offset included) in error when it is given; the document is then null.
bool Parse(std::string_view text, rapidjson::Document& document, std::string* error = nullptr);

// The member of an object, or null when value is no object or has no such member.
const rapidjson::Value* Find(const rapidjson::Value& value, std::string_view key);

// A 32-bit signed integer member; absent for a missing key or any other JSON type.
std::int32_t GetInt(const rapidjson::Value& object, std::string_view key, std::int32_t absent = 0);
// A string member as UTF-8 bytes; absent for a missing key or any other JSON type.
std::string GetString(const rapidjson::Value& object, std::string_view key, const std::string& absent = {});
// True only for the JSON literal true.
bool GetBool(const rapidjson::Value& object, std::string_view key);
// An array or object member, or null.
const rapidjson::Value* GetArray(const rapidjson::Value& object, std::string_view key);
const rapidjson::Value* GetObject(const rapidjson::Value& object, std::string_view key);

} // namespace Common::Utils::JsonReader
