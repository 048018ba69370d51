/*
 * Finds bracketed references in a text and replaces them with values supplied by a callback. Small
 * matchers test one opening position each and return a span with its kind and name; FindLast and
 * FindFirst run them over the text, backward for plain brackets and forward for escaped ones.
 * ReplaceReferences ties these together, rescanning after each insertion, with moving bounds that
 * spare plain text a repeated search. The functions keep no state between calls, and spans are
 * half-open byte offsets valid only until the text changes.
 */
#include "Workflow/Utils/TextReferences.h"

#include "common/Utils/String.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows::Utils {

namespace {

const std::string htmlOpen = "&lt;";
const std::string htmlClose = "&gt;";

// The character classes of the expressions the forms are defined by.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Only ASCII counts, whatever the locale, so a byte of a multibyte UTF-8 character ends a kind
// word but can stand in a name.
bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// Both skippers stop at the end of the text and accept an offset already past it, so matchers can
// call them on open + 1 without a check.
std::size_t SkipBlanks(const std::string& text, std::size_t at)
{
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

std::size_t SkipWord(const std::string& text, std::size_t at)
{
    while (at < text.size() && IsWordChar(text[at]))
        ++at;
    return at;
}

// "<" blanks word blanks name blanks ">", where the name is the shortest run on one
// line after which only blanks come before a ">".
std::optional<TextReference> KindNameAt(const std::string& text, std::size_t open)
{
    const std::size_t kindBegin = SkipBlanks(text, open + 1);
    const std::size_t kindEnd = SkipWord(text, kindBegin);
    if (kindEnd == kindBegin)
        return std::nullopt;
    const std::size_t gapEnd = SkipBlanks(text, kindEnd);
    if (gapEnd == kindEnd)
        return std::nullopt;
    const auto make = [&](std::size_t nameBegin, std::size_t nameEnd, std::size_t close) {
        return TextReference { open, close + 1, text.substr(kindBegin, kindEnd - kindBegin),
                               text.substr(nameBegin, nameEnd - nameBegin) };
    };
    // The name starts with at least one character and grows until blanks and ">" follow, so "<a b
    // c >" gives kind "a" and name "b c". A line end stops the name itself, but may stand among
    // the blanks before the ">".
    for (std::size_t nameEnd = gapEnd + 1; nameEnd <= text.size() && !IsLineEnd(text[nameEnd - 1]); ++nameEnd) {
        const std::size_t close = SkipBlanks(text, nameEnd);
        if (close < text.size() && text[close] == '>')
            return make(gapEnd, nameEnd, close);
    }
    // The name may also be the last blank of the gap when the ">" follows the gap.
    if (gapEnd < text.size() && text[gapEnd] == '>')
        for (std::size_t at = gapEnd - 1; at > kindEnd; --at)
            if (!IsLineEnd(text[at]))
                return make(at, at + 1, gapEnd);
    return std::nullopt;
}

std::optional<TextReference> BareAt(const std::string& text, std::size_t open)
{
    const std::size_t wordBegin = SkipBlanks(text, open + 1);
    const std::size_t wordEnd = SkipWord(text, wordBegin);
    if (wordEnd == wordBegin)
        return std::nullopt;
    const std::size_t close = SkipBlanks(text, wordEnd);
    if (close >= text.size() || text[close] != '>')
        return std::nullopt;
    // An empty name marks the bare form, and the callback receives it that way.
    return TextReference { open, close + 1, text.substr(wordBegin, wordEnd - wordBegin), {} };
}

// "&lt;" word blanks name "&gt;", the name running to the next "&".
std::optional<TextReference> HtmlKindNameAt(const std::string& text, std::size_t open)
{
    const std::size_t kindBegin = open + htmlOpen.size();
    const std::size_t kindEnd = SkipWord(text, kindBegin);
    if (kindEnd == kindBegin)
        return std::nullopt;
    const std::size_t gapEnd = SkipBlanks(text, kindEnd);
    if (gapEnd == kindEnd)
        return std::nullopt;
    // Any other entity in the name rules the reference out, because the first "&" must begin
    // "&gt;". Unlike the plain form, blanks before it stay in the name and line ends are allowed.
    const std::size_t amp = text.find('&', gapEnd);
    if (amp == std::string::npos || text.compare(amp, htmlClose.size(), htmlClose) != 0)
        return std::nullopt;
    std::size_t nameBegin = gapEnd;
    if (amp == gapEnd) {
        // The name needs a character: the gap gives up its last blank.
        if (gapEnd - kindEnd < 2)
            return std::nullopt;
        nameBegin = gapEnd - 1;
    }
    return TextReference { open, amp + htmlClose.size(), text.substr(kindBegin, kindEnd - kindBegin),
                           text.substr(nameBegin, amp - nameBegin) };
}

std::optional<TextReference> HtmlBareAt(const std::string& text, std::size_t open)
{
    const std::size_t wordBegin = open + htmlOpen.size();
    const std::size_t wordEnd = SkipWord(text, wordBegin);
    // At the end of the text compare sees a shorter piece and reports a difference, so a cut-off
    // "&gt;" is no match.
    if (wordEnd == wordBegin || text.compare(wordEnd, htmlClose.size(), htmlClose) != 0)
        return std::nullopt;
    return TextReference { open, wordEnd + htmlClose.size(), text.substr(wordBegin, wordEnd - wordBegin), {} };
}

template <class Match>
std::optional<TextReference> FindLast(const std::string& text, std::size_t bound, Match match)
{
    if (text.empty())
        return std::nullopt;
    // The clamp lets callers pass the text size as bound; an empty text has to be ruled out first,
    // as size() - 1 would wrap.
    std::size_t at = std::min(bound, text.size() - 1);
    for (;;) {
        at = text.rfind('<', at);
        if (at == std::string::npos)
            return std::nullopt;
        if (auto found = match(text, at))
            return found;
        // Stepping below 0 would wrap to the largest offset and start the search again from the
        // end.
        if (at == 0)
            return std::nullopt;
        --at;
    }
}

template <class Match>
std::optional<TextReference> FindFirst(const std::string& text, Match match)
{
    for (std::size_t at = text.find(htmlOpen); at != std::string::npos; at = text.find(htmlOpen, at + 1))
        if (auto found = match(text, at))
            return found;
    return std::nullopt;
}

} // namespace

bool IsHtmlText(const std::string& text)
{
    return Common::Utils::String::ContainsIgnoreCase(text, "<!DOCTYPE HTML");
}

std::optional<TextReference> FindLastKindNameReference(const std::string& text, std::size_t bound)
{
    return FindLast(text, bound, KindNameAt);
}

std::optional<TextReference> FindLastBareReference(const std::string& text, std::size_t bound)
{
    return FindLast(text, bound, BareAt);
}

std::optional<TextReference> FindFirstHtmlKindNameReference(const std::string& text)
{
    return FindFirst(text, HtmlKindNameAt);
}

std::optional<TextReference> FindFirstHtmlBareReference(const std::string& text)
{
    return FindFirst(text, HtmlBareAt);
}

std::optional<TextReference> KindNameReferenceAt(const std::string& text, std::size_t at)
{
    if (at >= text.size() || text[at] != '<')
        return std::nullopt;
    return KindNameAt(text, at);
}

std::optional<TextReference> HtmlKindNameReferenceAt(const std::string& text, std::size_t at)
{
    // Here at may equal the text size, which gives no match, but compare throws std::out_of_range
    // for anything larger.
    if (text.compare(at, htmlOpen.size(), htmlOpen) != 0)
        return std::nullopt;
    return HtmlKindNameAt(text, at);
}

bool ContainsSecureReference(const std::string& text)
{
    // Every "<" is tried, even inside a span that matched with another kind: in "<a
    // <SecureVariable b>" the first bracket gives kind "a" and the second the secure one.
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        const auto found = KindNameAt(text, at);
        if (found && Common::Utils::String::ToLower(found->kind) == "securevariable")
            return true;
    }
    return false;
}

std::optional<TextReference> WholeKindNameReference(const std::string& text)
{
    if (text.size() < 2 || text.front() != '<' || text.back() != '>')
        return std::nullopt;
    // Only the final ">" closes the reference, so the name may contain others: "<a b>c>" has the
    // name "b>c", where KindNameAt would stop at "b".
    const std::size_t last = text.size() - 1;
    const std::size_t kindBegin = SkipBlanks(text, 1);
    const std::size_t kindEnd = SkipWord(text, kindBegin);
    if (kindEnd == kindBegin || kindEnd >= last)
        return std::nullopt;
    std::size_t nameBegin = SkipBlanks(text, kindEnd);
    if (nameBegin == kindEnd)
        return std::nullopt;
    std::size_t nameEnd = last;
    while (nameEnd > nameBegin && IsBlank(text[nameEnd - 1]))
        --nameEnd;
    if (nameEnd == nameBegin) {
        // Only blanks after the kind: the name is the last of them.
        if (nameBegin - kindEnd < 2)
            return std::nullopt;
        // In "<a  >" kindEnd is 2 and last is 4, so the name becomes the blank at 3 and the one at
        // 2 remains as separator.
        nameBegin = nameEnd = std::min(nameBegin, last) - 1;
        ++nameEnd;
    }
    for (std::size_t at = nameBegin; at < nameEnd; ++at)
        if (IsLineEnd(text[at]))
            return std::nullopt;
    return TextReference { 0, text.size(), text.substr(kindBegin, kindEnd - kindBegin),
                           text.substr(nameBegin, nameEnd - nameBegin) };
}

std::optional<TextReference> WholeBareReference(const std::string& text)
{
    // Calling this before the empty check is harmless, since the skippers read nothing past the
    // end. The comparison of found->end with the size then rejects trailing text.
    const auto found = BareAt(text, 0);
    if (text.empty() || text.front() != '<' || !found || found->end != text.size())
        return std::nullopt;
    return found;
}

std::string PercentEncode(const std::string& value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    for (const char c : value) {
        if (IsWordChar(c) && c != '_') {
            encoded += c;
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            // A signed char above 127 would give a negative index after the shift; as an unsigned
            // byte, 0xC3 becomes "%C3".
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += digits[byte >> 4];
            encoded += digits[byte & 0x0F];
        }
    }
    return encoded;
}

std::string ReplaceReferences(const std::string& text, bool percentEncode, const ReferenceValue& value)
{
    std::string work = text;
    // Decided once from the original text, so an inserted value can't switch the search to the
    // other form midway.
    const bool html = IsHtmlText(text);
    // Plain text: a span after the last replaced one was searched already and reads only
    // forward, so no reference can begin past the end of the inserted value.
    std::size_t kindNameBound = work.size();
    std::size_t bareBound = work.size();
    for (int replaced = 0;; ++replaced) {
        // Nested references resolve from the inside out: in "<a <b c>>" the last "<" gives "<b
        // c>", and with the value "v" the next round finds "<a v>".
        std::optional<TextReference> found
            = html ? FindFirstHtmlKindNameReference(work) : FindLastKindNameReference(work, kindNameBound);
        const bool kindName = found.has_value();
        if (!found)
            found = html ? FindFirstHtmlBareReference(work) : FindLastBareReference(work, bareBound);
        if (!found)
            return work;
        // Checked only when another reference is found, so a text with exactly the permitted
        // number finishes without a warning. The limit also ends a value that keeps inserting its
        // own reference.
        if (replaced >= MaxReferenceReplacements) {
            qCWarning(lcWorkflow).noquote()
                << QStringLiteral("Reference substitution stopped after %1 replacements").arg(replaced);
            return work;
        }
        std::string inserted = value(found->kind, found->name);
        // Encoding turns "<" into "%3C" and "&" into "%26", so an encoded value brings in no
        // reference of its own.
        if (percentEncode)
            inserted = PercentEncode(inserted);
        // The new size is worked out before the text is touched, so a value that is too large is
        // dropped whole. Subtracting first can't wrap, because the span lies inside work.
        if (work.size() - (found->end - found->begin) + inserted.size() > MaxSubstitutedTextBytes) {
            qCWarning(lcWorkflow).noquote()
                << QStringLiteral("Reference substitution stopped after %1 replacements").arg(replaced);
            return work;
        }
        work.replace(found->begin, found->end - found->begin, inserted);
        // The bound includes the inserted value so that references in it are found. If "<a b>" at
        // 4 becomes "<y>", the next search starts from 7.
        kindNameBound = found->begin + inserted.size();
        // After a bare word the kind-and-name form was found nowhere, so the same holds
        // for it; after a kind-and-name reference the bare form was not searched.
        bareBound = kindName ? work.size() : found->begin + inserted.size();
    }
}

} // namespace Workflows::Utils
