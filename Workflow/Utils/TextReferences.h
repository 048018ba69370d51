#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// The references in texts that workflow steps show or send: a kind word and a name, or
// a single word, between angle brackets ("&lt;" and "&gt;" in HTML texts). Scanned by
// hand: a regular expression engine recurses once per character and overflows the
// stack on texts of a few kilobytes.
namespace Workflows::Utils {

// At most this many replacements per text, and a result of at most this many bytes.
inline constexpr int MaxReferenceReplacements = 10000;
inline constexpr std::size_t MaxSubstitutedTextBytes = 1024 * 1024;

struct TextReference {
    // The span the value replaces.
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string kind;
    std::string name;
};

// A text holding the HTML document type anywhere, in any letter case.
bool IsHtmlText(const std::string& text);

// Plain text: the reference of each form whose opening bracket is the last one at or
// before bound that forms one.
std::optional<TextReference> FindLastKindNameReference(const std::string& text, std::size_t bound);
std::optional<TextReference> FindLastBareReference(const std::string& text, std::size_t bound);
// HTML text: the first reference of each form.
std::optional<TextReference> FindFirstHtmlKindNameReference(const std::string& text);
std::optional<TextReference> FindFirstHtmlBareReference(const std::string& text);

// The kind-and-name reference whose opening bracket (plain) or "&lt;" (HTML) is at at.
std::optional<TextReference> KindNameReferenceAt(const std::string& text, std::size_t at);
std::optional<TextReference> HtmlKindNameReferenceAt(const std::string& text, std::size_t at);

// A reference of the kind SECUREVARIABLE anywhere in the text, the kind in any letter
// case.
bool ContainsSecureReference(const std::string& text);
// The whole text as one reference: "<kind name>" or "<word>" (blanks allowed inside the
// brackets); kind empty for the bare form.
std::optional<TextReference> WholeKindNameReference(const std::string& text);
std::optional<TextReference> WholeBareReference(const std::string& text);

// Letters, digits and "-._~" kept, every other byte as "%XX".
std::string PercentEncode(const std::string& value);

// Replaces one reference at a time, the kind-and-name form before the bare word (plain
// text: the last reference first; HTML: the first), and starts over on the new text,
// so references inside inserted values are replaced too. Past either bound the text is
// returned as it stands, with a warning.
using ReferenceValue = std::function<std::string(const std::string& kind, const std::string& name)>;
std::string ReplaceReferences(const std::string& text, bool percentEncode, const ReferenceValue& value);

} // namespace Workflows::Utils
