/*
 * Prepares step texts for display: it turns star markup into HTML tags, puts a background colour
 * into HTML documents, tells whether a word can be a colour, and cuts out secure references. The
 * functions share no state and hand back a new string. IsHtmlText picks the route, since markup is
 * applied only to plain text on one line and a colour only to a document. The removal takes its
 * spans from the reference scanners and itself only compares kinds and erases.
 */
#include "Workflow/Utils/MessageText.h"

#include "Workflow/Utils/TextReferences.h"
#include "common/Utils/String.h"

#include <QRegularExpression>

#include <cctype>

namespace Workflows::Utils {

namespace {

bool HasLineEnd(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

// Replaces every occurrence of the span [begin, end) of text by the tag around its inner
// part, the markers being marker long.
void TagLastPair(std::string& text, const std::string& marker, const char* open, const char* close)
{
    const std::size_t width = marker.size();
    const std::size_t last = text.rfind(marker);
    // The closing marker needs room before it for an opening marker and one character, which also
    // keeps last - width - 1 from wrapping. In "a **b** c" last is 5 and the search from 2 finds
    // the opening marker at 2; in "****" last is 2 and nothing is tagged.
    if (last == std::string::npos || last < width + 1)
        return;
    const std::size_t first = text.rfind(marker, last - width - 1);
    if (first == std::string::npos)
        return;
    const std::string whole = text.substr(first, last + width - first);
    const std::string tagged = open + text.substr(first + width, last - first - width) + close;
    std::string result;
    std::size_t from = 0;
    // Searching the old text while building a new one keeps inserted tags out of the search. In
    // "*a* *a*" the last pair is "*a*" at 4, and its copy at 0 is tagged too.
    for (std::size_t at = text.find(whole); at != std::string::npos; at = text.find(whole, from)) {
        result.append(text, from, at - from);
        result += tagged;
        from = at + whole.size();
    }
    result.append(text, from, std::string::npos);
    text.swap(result);
}

} // namespace

QString MarkupToHtml(const std::string& text)
{
    if (IsHtmlText(text) || HasLineEnd(text))
        return QString::fromStdString(text);
    std::string result = text;
    // Bold must go first, or the single-star pass would take its stars out of the "**" markers.
    TagLastPair(result, "**", "<b>", "</b>");
    TagLastPair(result, "*", "<i>", "</i>");
    return QString::fromStdString(result);
}

std::string ApplyBackgroundColor(const std::string& text, const std::string& colour)
{
    if (!IsHtmlText(text) || colour.empty())
        return text;
    QString document = QString::fromStdString(text);
    const QString value = QString::fromStdString(colour);
    static const QRegularExpression bodyStyle(QStringLiteral("<body\\s+style\\s*=\\s*\"([^\"]*)\""));
    const QRegularExpressionMatch match = bodyStyle.match(document);
    if (match.hasMatch()) {
        const QString style = match.captured(1);
        if (style.contains(QStringLiteral("background-color"), Qt::CaseInsensitive))
            return text;
        QString merged = style.trimmed();
        // The separator keeps the last declaration apart from the new one: "color: red" becomes
        // "color: red; background-color: blue".
        if (!merged.isEmpty() && !merged.endsWith(QLatin1Char(';')))
            merged += QLatin1Char(';');
        merged += QStringLiteral(" background-color: ") + value;
        document.replace(match.capturedStart(1), match.capturedLength(1), merged);
    } else {
        document.replace(QStringLiteral("<body"), QStringLiteral("<body style=\"background-color: %1\"").arg(value));
    }
    return document.toStdString();
}

bool IsColourText(const std::string& colour)
{
    if (colour.empty())
        return false;
    if (colour[0] == '#') {
        const std::size_t digits = colour.size() - 1;
        if (digits != 3 && digits != 6 && digits != 8)
            return false;
        // The cast is needed because isxdigit and isalpha are undefined for negative char values,
        // which bytes above 127 can have.
        for (std::size_t i = 1; i < colour.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(colour[i])))
                return false;
        return true;
    }
    for (const char c : colour)
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string RemoveSecureReferences(const std::string& text)
{
    const auto isSecure = [](const std::optional<TextReference>& found) {
        return found && Common::Utils::String::ToLower(found->kind) == "securevariable";
    };
    std::string work = text;
    // The last secure reference each time, and every copy of its exact text with it.
    for (;;) {
        std::optional<TextReference> secure;
        for (std::size_t at = work.rfind('<'); at != std::string::npos && !secure;
             at = at == 0 ? std::string::npos : work.rfind('<', at - 1)) {
            const auto found = KindNameReferenceAt(work, at);
            if (isSecure(found))
                secure = found;
        }
        if (!secure)
            break;
        const std::string whole = work.substr(secure->begin, secure->end - secure->begin);
        // The search resumes at the erased position because the following text has moved up to it.
        // Each outer round shortens work, so the loop ends, and it rescans from the end to catch
        // references formed by the joined text.
        for (std::size_t at = work.find(whole); at != std::string::npos; at = work.find(whole, at))
            work.erase(at, whole.size());
    }
    if (IsHtmlText(work)) {
        for (std::size_t at = work.find("&lt;"); at != std::string::npos;) {
            const auto found = HtmlKindNameReferenceAt(work, at);
            if (isSecure(found)) {
                work.erase(found->begin, found->end - found->begin);
                at = work.find("&lt;", at);
            } else {
                at = work.find("&lt;", at + 1);
            }
        }
    }
    return work;
}

} // namespace Workflows::Utils
