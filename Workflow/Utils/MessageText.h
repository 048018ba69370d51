#pragma once

#include <QString>

#include <string>

// The texts that Message and Question steps show: light markup to HTML, a background
// colour for HTML documents, and no secure reference ever. Scanned by hand: a regular
// expression engine overflows the stack on long texts.
namespace Workflows::Utils {

// One bold pair ("**") and then one italic pair ("*") become tags, each the last pair
// that allows a match; a text with a line end, or an HTML document, is unchanged.
QString MarkupToHtml(const std::string& text);
// The colour as the body's background of an HTML document, unless the document's body
// style names one already; any other text unchanged.
std::string ApplyBackgroundColor(const std::string& text, const std::string& colour);
// A colour name (letters) or "#" with 3, 6 or 8 hexadecimal digits.
bool IsColourText(const std::string& colour);
// Every SECUREVARIABLE reference (kind in any case) taken out, in HTML documents also
// those written with "&lt;" and "&gt;".
std::string RemoveSecureReferences(const std::string& text);

} // namespace Workflows::Utils
