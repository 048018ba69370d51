/*
 * Turns JSON text into a rapidjson document in two passes over the same bytes, then reads members
 * out of it by key. The first pass builds no values and rejects bad nesting or syntax; the second
 * runs only once the first has accepted the whole text. The typed getters look their key up
 * through Find and then check the JSON type. No state is kept between calls.
 */
#include "common/Utils/JsonReader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace Common::Utils::JsonReader {

namespace {

// A SAX pass that only measures nesting; it stops the iterative parser at the first
// level past the limit, before any value is built.
class DepthCheck : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepthCheck> {
public:
    // Scalars and keys land here through the base handler; returning false would end the scan.
    bool Default() { return true; }
    bool StartObject() { return Enter(); }
    bool EndObject(rapidjson::SizeType) { return Leave(); }
    bool StartArray() { return Enter(); }
    bool EndArray(rapidjson::SizeType) { return Leave(); }

    bool tooDeep = false;

private:
    bool Enter()
    {
        // The outermost container is level 1, so with MaxDepth at 64 the 64th nested level passes
        // and the 65th returns false, which stops the reader.
        if (++depth > MaxDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    }
    bool Leave()
    {
        --depth;
        return true;
    }

    unsigned depth = 0;
};

constexpr unsigned parseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

} // namespace

bool Parse(std::string_view text, rapidjson::Document& document, std::string* error)
{
    document.SetNull();
    if (text.size() > MaxDocumentBytes) {
        SetError(error,
                 "JSON document of " + std::to_string(text.size()) + " bytes is larger than the limit of "
                     + std::to_string(MaxDocumentBytes) + " bytes");
        return false;
    }
    {
        DepthCheck check;
        rapidjson::Reader reader;
        rapidjson::MemoryStream stream(text.data(), text.size());
        const rapidjson::ParseResult result = reader.Parse<parseFlags>(stream, check);
        // Tested before IsError because a stop by the handler is an error result too, and would
        // otherwise be reported as a syntax error.
        if (check.tooDeep) {
            SetError(error,
                     "JSON document nests deeper than " + std::to_string(MaxDepth) + " levels at offset "
                         + std::to_string(result.Offset()));
            return false;
        }
        if (result.IsError()) {
            SetError(error,
                     std::string("JSON syntax error at offset ") + std::to_string(result.Offset()) + ": "
                         + rapidjson::GetParseError_En(result.Code()));
            return false;
        }
        // The parser takes a NUL byte for the end of the text; whatever follows one
        // would be silently dropped.
        if (stream.Tell() != text.size()) {
            // For "{}" followed by a NUL and "x", the reader stops at offset 2 of 4 bytes, so the
            // text is refused.
            SetError(error,
                     "JSON syntax error at offset " + std::to_string(stream.Tell()) + ": NUL byte outside a string");
            return false;
        }
    }
    // The first pass has used up its stream, so the building pass needs a new one from offset 0.
    rapidjson::MemoryStream stream(text.data(), text.size());
    document.ParseStream<parseFlags>(stream);
    if (document.HasParseError()) {
        SetError(error,
                 std::string("JSON syntax error at offset ") + std::to_string(document.GetErrorOffset()) + ": "
                     + rapidjson::GetParseError_En(document.GetParseError()));
        document.SetNull();
        return false;
    }
    return true;
}

const rapidjson::Value* Find(const rapidjson::Value& value, std::string_view key)
{
    if (!value.IsObject())
        return nullptr;
    // The key is referenced with its length, not copied, so it need not end in NUL. The result
    // points into the document and holds only while that lives unchanged.
    const auto member = value.FindMember(
        rapidjson::Value(rapidjson::StringRef(key.data(), static_cast<rapidjson::SizeType>(key.size()))));
    return member == value.MemberEnd() ? nullptr : &member->value;
}

std::int32_t GetInt(const rapidjson::Value& object, std::string_view key, std::int32_t absent)
{
    const rapidjson::Value* value = Find(object, key);
    // Numbers are not converted: 2147483648 and 3.0 both fail IsInt and give absent.
    return value && value->IsInt() ? value->GetInt() : absent;
}

std::string GetString(const rapidjson::Value& object, std::string_view key, const std::string& absent)
{
    const rapidjson::Value* value = Find(object, key);
    // The explicit length keeps text after an escaped NUL inside the string.
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : absent;
}

bool GetBool(const rapidjson::Value& object, std::string_view key)
{
    const rapidjson::Value* value = Find(object, key);
    return value && value->IsTrue();
}

const rapidjson::Value* GetArray(const rapidjson::Value& object, std::string_view key)
{
    const rapidjson::Value* value = Find(object, key);
    return value && value->IsArray() ? value : nullptr;
}

const rapidjson::Value* GetObject(const rapidjson::Value& object, std::string_view key)
{
    const rapidjson::Value* value = Find(object, key);
    return value && value->IsObject() ? value : nullptr;
}

} // namespace Common::Utils::JsonReader
