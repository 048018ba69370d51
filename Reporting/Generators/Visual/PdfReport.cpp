/*
 * Draws a report as a Letter-size PDF with libharu. Begin opens the document, picks the fonts and
 * draws the header; RenderSection then lays out and draws one section at a time, and Save adds the
 * footers, writes a temporary file and returns its path. Drawing goes to the shared page at the
 * cursor y, which counts points up from the foot of the page, so moving down means subtracting.
 * Text is turned into the font's bytes by Encode before it is measured or drawn.
 */
#include "Reporting/Generators/Visual/PdfReport.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

// This only declares the category; its definition has to be in exactly one other source file.
Q_DECLARE_LOGGING_CATEGORY(lcVisualReport)

// The logo lives in this static library's resources.
static void InitReportingResources()
{
    // The linker may drop a static library's resource initialiser, so it is called by hand. The
    // macro does not work inside a namespace, which is why this function stands outside.
    Q_INIT_RESOURCE(reporting);
}

namespace Reporting::Generators::Visual {

namespace {

// Turns 0-255 channels into the 0-1 range that libharu expects: 255 gives 1.0 and 85 gives about
// 0.33.
constexpr Rgb Colour(int r, int g, int b)
{
    return { static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f };
}

constexpr Rgb bandGrey = Colour(221, 230, 236);
constexpr Rgb failBackground = Colour(251, 233, 233);
constexpr Rgb red = Colour(230, 0, 6);
constexpr Rgb white = Colour(255, 255, 255);
constexpr Rgb slate = Colour(73, 89, 101);
constexpr Rgb black = Colour(0, 0, 0);
constexpr Rgb grey = Colour(85, 85, 85);
constexpr Rgb blue = Colour(13, 27, 181);
constexpr Rgb orange = Colour(255, 165, 0);
constexpr Rgb passBackground = Colour(229, 249, 228);
constexpr Rgb green = Colour(0, 165, 37);

// Distance in points between two baselines. LayoutItem casts it to int, so a fraction would be
// lost from the item heights.
constexpr float LineHeight = 14;
// Also used as the distance from the top edge at which a continued page starts.
constexpr float BottomMargin = 36;
// What a section title takes above its first row.
constexpr float TitleHeight = 17 + 7;

// The references stay valid because they point to constants of this file. None falls to the
// default and gives grey.
const Rgb& StatusColour(ItemStatus status)
{
    switch (status) {
    case ItemStatus::Pass:
        return green;
    case ItemStatus::Fail:
        return red;
    case ItemStatus::Skipped:
        return orange;
    default:
        return grey;
    }
}

bool ContainsIgnoreCase(const std::string& text, const QString& word)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())).contains(word, Qt::CaseInsensitive);
}

} // namespace

// Only logs and returns, so a failing libharu call comes back to its caller with an error status
// or a null handle, and the caller has to check for it.
void HPDF_STDCALL ErrorHandler(HPDF_STATUS error, HPDF_STATUS detail, void*)
{
    qCWarning(lcVisualReport).nospace() << "Error encountered while generating PDF report. Error " << error
                                        << " Detail " << detail;
}

PdfReport::PdfReport()
    : shiftJis("Shift_JIS")
    , windows1252("windows-1252")
{
    InitReportingResources();
}

PdfReport::~PdfReport()
{
    // A document is left here only if Begin ran without a later Save, since Save frees it and
    // clears the pointer.
    if (document)
        HPDF_Free(document);
}

std::string PdfReport::Extension() const
{
    return "pdf";
}

// Gives the bytes that the fonts chosen in Begin expect: Shift_JIS for language 4, Windows-1252
// for the others. Both methods test the same option, so it must not change between Begin and the
// last text drawn.
std::string PdfReport::Encode(const std::string& text)
{
    const QString unicode = QString::fromStdString(text);
    if (options.language == 4) {
        if (!shiftJis.isValid()) {
            qCCritical(lcVisualReport) << "Shift_JIS encoding is not available for PDF Report!";
            return text;
        }
        return QByteArray(shiftJis.encode(unicode)).toStdString();
    }
    // ASCII and the Latin-1 letters are the same bytes in Windows-1252; only the range
    // 0x80-0x9F differs, so anything else goes through the codec one character at a time.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(unicode.size()));
    for (qsizetype i = 0; i < unicode.size(); ++i) {
        const char16_t c = unicode[i].unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            bytes.push_back(static_cast<char>(c));
            continue;
        }
        // A surrogate pair is consumed whole, so a character outside the basic plane gives one
        // question mark instead of two.
        if (QChar::isHighSurrogate(c) && i + 1 < unicode.size() && unicode[i + 1].isLowSurrogate())
            ++i;
        QByteArray one;
        if (windows1252.isValid() && !QChar::isSurrogate(c)) {
            // Keeps a character that failed to convert from affecting the next one.
            windows1252.resetState();
            one = windows1252.encode(QStringView(unicode.constData() + i, 1));
        }
        // The euro sign U+20AC converts to 0x80 and is kept; a Greek letter has no byte in this
        // range and becomes a question mark.
        const bool mapped = one.size() == 1 && static_cast<unsigned char>(one[0]) >= 0x80
            && static_cast<unsigned char>(one[0]) <= 0x9F;
        bytes.push_back(mapped ? one[0] : '?');
    }
    return bytes;
}

void PdfReport::SetFont(HPDF_Font font, float size)
{
    HPDF_Page_SetFontAndSize(page, font, size);
}

// Expects bytes that are already encoded; WriteText is the variant for plain UTF-8. textY is the
// baseline, and a font must have been set on the current page. The fill colour goes back to black
// afterwards, so a colour never carries over to the next drawing step.
void PdfReport::WriteBytes(const std::string& bytes, float x, float textY, const Rgb& colour)
{
    HPDF_Page_SetRGBFill(page, colour.r, colour.g, colour.b);
    HPDF_Page_BeginText(page);
    HPDF_Page_TextOut(page, x, textY, bytes.c_str());
    HPDF_Page_EndText(page);
    HPDF_Page_SetRGBFill(page, black.r, black.g, black.b);
}

void PdfReport::WriteText(const std::string& text, float x, float textY, const Rgb& colour)
{
    WriteBytes(Encode(text), x, textY, colour);
}

void PdfReport::Begin(const std::string& title)
{
    // The page handles belong to the document, so the list is emptied along with it when Begin is
    // called again.
    pages.clear();
    if (document)
        HPDF_Free(document);
    document = HPDF_New(ErrorHandler, nullptr);
    HPDF_SetCompressionMode(document, HPDF_COMP_ALL);
    if (options.language == 4) {
        HPDF_UseJPFonts(document);
        HPDF_UseJPEncodings(document);
        regularFont = HPDF_GetFont(document, "MS-Mincho", "90ms-RKSJ-H");
        if (!regularFont) {
            // libharu keeps the error of the failed font lookup in the document; it has to be
            // cleared before the second spelling of the name is tried.
            HPDF_ResetError(document);
            regularFont = HPDF_GetFont(document, "MS-Mincyo", "90ms-RKSJ-H");
        }
        boldFont = HPDF_GetFont(document, "MS-Mincho,Bold", "90ms-RKSJ-H");
        if (!boldFont) {
            HPDF_ResetError(document);
            boldFont = HPDF_GetFont(document, "MS-Mincyo,Bold", "90ms-RKSJ-H");
        }
    } else {
        HPDF_UseUTFEncodings(document);
        regularFont = HPDF_GetFont(document, "Helvetica", "WinAnsiEncoding");
        boldFont = HPDF_GetFont(document, "Helvetica-Bold", "WinAnsiEncoding");
    }
    // The fonts must exist by now, and the page must be there before DrawHeader, which reads its
    // size and writes with them.
    NewPage();
    DrawHeader(title);
}

// Starts a page and makes it the current one. A new page has no font yet, so callers set one
// before writing or measuring, and y is left at the very top edge, so callers that continue a
// section move it down themselves.
void PdfReport::NewPage()
{
    page = HPDF_AddPage(document);
    pages.push_back(page);
    HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_LETTER, HPDF_PAGE_PORTRAIT);
    pageWidth = HPDF_Page_GetWidth(page);
    pageHeight = HPDF_Page_GetHeight(page);
    y = pageHeight;
}

QByteArray PdfReport::ReadResource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void PdfReport::DrawHeader(const std::string& title)
{
    const float w = pageWidth;
    const float h = pageHeight;
    HPDF_Page_SetRGBFill(page, blue.r, blue.g, blue.b);
    HPDF_Page_Rectangle(page, 0, h - 20, w, 20);
    HPDF_Page_Fill(page);
    HPDF_Page_SetRGBFill(page, black.r, black.g, black.b);
    SetFont(regularFont, 10);
    WriteText(title, 18, h - 13, white);
    SetFont(regularFont, 24);
    WriteText(tr("%1 Report").arg(QStringLiteral("Corvane Quillmere")).toStdString(), 18, h - 68, black);
    const QByteArray logo = ReadResource(QStringLiteral(":/Images/corvane-logo.png"));
    if (!logo.isEmpty()) {
        HPDF_Image image = HPDF_LoadPngImageFromMem(document, reinterpret_cast<const HPDF_BYTE*>(logo.constData()),
                                                    static_cast<HPDF_UINT>(logo.size()));
        // Ends 18 points from the right edge, like the text on the left: on a page 612 wide the
        // logo starts at 431. Without a readable logo the header is drawn with text alone.
        if (image)
            HPDF_Page_DrawImage(page, image, w - 163 - 18, h - 68 - 9.5f - 5, 163, 43);
    }
    // Leaves the cursor 102 points below the top edge, at 690 on a page 792 high.
    y = h - 68 - 24 - 6 - 4;
}

void PdfReport::DrawSectionTitle(const std::string& title, float firstRowHeight)
{
    // A heading never stands alone at the foot of a page: with no room for its first row
    // below it, the section starts on the next page.
    if (y - TitleHeight - LineHeight - firstRowHeight < BottomMargin) {
        NewPage();
        y = pageHeight - BottomMargin;
    }
    // This step and the 7 points below the text add up to TitleHeight, which the test above relies
    // on; change them together.
    y -= 17;
    SetFont(boldFont, 14);
    WriteText(title, 18, y, blue);
    y -= 7;
    SetFont(regularFont, 8);
    HPDF_Page_SetRGBFill(page, black.r, black.g, black.b);
}

void PdfReport::DrawDivider()
{
    y -= 7;
    HPDF_Page_SetLineWidth(page, 0.1f);
    HPDF_Page_SetRGBFill(page, bandGrey.r, bandGrey.g, bandGrey.b);
    // The negative height makes the bar grow downwards by one point. The whole divider moves the
    // cursor down 28 points.
    HPDF_Page_Rectangle(page, 12, y - 10, pageWidth - 24, -1);
    HPDF_Page_Fill(page);
    HPDF_Page_SetRGBFill(page, black.r, black.g, black.b);
    y -= 14;
    y -= 7;
}

// Paints a background and must run before the text that lies on it. Callers pass a negative
// height, so the rectangle hangs down from top.
void PdfReport::FillRect(float x, float top, float width, float height, const Rgb& colour, float alpha)
{
    // Saving and restoring the graphics state confines the blend mode and the transparency to this
    // rectangle; without it the text that follows would be drawn with them too.
    HPDF_Page_GSave(page);
    HPDF_ExtGState state = HPDF_CreateExtGState(document);
    HPDF_ExtGState_SetBlendMode(state, HPDF_BM_DARKEN);
    if (alpha < 1) {
        HPDF_ExtGState_SetAlphaFill(state, alpha);
        HPDF_ExtGState_SetAlphaStroke(state, alpha);
    }
    HPDF_Page_SetExtGState(page, state);
    HPDF_Page_SetLineWidth(page, 0.1f);
    HPDF_Page_SetRGBFill(page, colour.r, colour.g, colour.b);
    HPDF_Page_Rectangle(page, x, top, width, height);
    HPDF_Page_Fill(page);
    HPDF_Page_GRestore(page);
    HPDF_Page_SetRGBFill(page, black.r, black.g, black.b);
}

// Replaces the item's texts with encoded lines that fit their column and sets its height from the
// longer of the two lists. It must run once per item: a second run would encode the bytes again.
void PdfReport::LayoutItem(Item& item, float labelWidth, float valueWidth)
{
    // Measuring uses the current font of the page, so it has to be set before any line is cut.
    SetFont(regularFont, 8);
    // Convert first, then cut: a cut never falls inside a character.
    std::list<std::string> values;
    for (const auto& value : item.values) {
        const std::string bytes = Encode(value);
        std::size_t start = 0;
        for (;;) {
            // A line feed byte never occurs inside a Shift_JIS character, so searching the encoded
            // bytes is sound. A value "a\nb" gives two lines, and an empty value still gives one
            // empty line.
            const std::size_t feed = bytes.find('\n', start);
            values.push_back(bytes.substr(start, feed == std::string::npos ? std::string::npos : feed - start));
            if (feed == std::string::npos)
                break;
            start = feed + 1;
        }
    }
    const auto cut = [this](std::list<std::string>& lines, float width) {
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            // Returns how many bytes fit, breaking between words. Zero means that not even the
            // first word fits, and the second call then allows a break inside it.
            HPDF_UINT n = HPDF_Page_MeasureText(page, it->c_str(), width, HPDF_TRUE, nullptr);
            if (n == 0)
                n = HPDF_Page_MeasureText(page, it->c_str(), width, HPDF_FALSE, nullptr);
            // A line that fits stays as it is, and so does one where not even a single character
            // fits, since cutting off nothing would repeat forever.
            if (n == 0 || n >= it->size())
                continue;
            std::string rest = it->substr(n);
            it->resize(n);
            // The rest becomes the next list element, so the loop measures and cuts it in turn.
            // Inserting into a std::list leaves the iterator valid.
            lines.insert(std::next(it), std::move(rest));
        }
    };
    cut(values, valueWidth - 5);
    std::list<std::string> labels;
    for (const auto& label : item.labels)
        labels.push_back(Encode(label));
    cut(labels, labelWidth - 10);
    item.values = std::move(values);
    item.labels = std::move(labels);
    // Two value lines beside one label line give 28 points.
    item.height = static_cast<int>(LineHeight) * static_cast<int>(std::max(item.values.size(), item.labels.size()));
}

void PdfReport::LayoutSection(Section& section, float labelWidth, float valueWidth)
{
    section.totalHeight = 0;
    for (auto& item : section.items) {
        LayoutItem(item, labelWidth, valueWidth);
        section.totalHeight += item.height;
    }
    // RenderList uses this as the point at which it changes to the right column.
    section.halfHeight = section.totalHeight / 2;
}

void PdfReport::RenderSection(Section& section)
{
    switch (section.type) {
    case TwoColumn:
        RenderList(section);
        DrawDivider();
        break;
    case TwoColumnNoDivider:
        RenderList(section);
        break;
    case Grid:
        RenderGrid(section);
        DrawDivider();
        break;
    // An unknown type is logged and leaves the cursor where it was.
    default:
        qCCritical(lcVisualReport) << "Unhandled SectionType! Will not render section.";
        break;
    }
}

// Fills the left column down to half the section's height, then the right one from the same top.
// Three items of 14 points have a half height of 21: the third would start 28 below the top, so it
// goes to the right.
void PdfReport::RenderList(Section& section)
{
    constexpr float leftLabelX = 20, leftValueX = 117, rightLabelX = 312, rightValueX = 409;
    // Layout comes before the title, because the title needs the first item's height to decide on
    // a page break.
    LayoutSection(section, 95, 187);
    DrawSectionTitle(section.title, section.items.empty() ? 0.0f : static_cast<float>(section.items.front().height));

    // Label comparisons use the translated texts in the bytes the items now hold.
    const std::string startTime = Encode(tr("Start Time").toStdString());
    const std::string duration = Encode(tr("Duration").toStdString());
    const std::string targetDevice = Encode(tr("Target Device").toStdString());
    const std::string userFields = Encode(tr("User Fields").toStdString());
    std::vector<std::string> statusLabels;
    for (const char* label : { "Result", "NIST Classification Level", "IEEE Classification Level", "DCO Locked" })
        statusLabels.push_back(Encode(tr(label).toStdString()));
    const QString passed = tr("PASSED"), clear = tr("Clear"), purge = tr("Purge"), fail = tr("FAIL"),
                  skipped = tr("SKIPPED");

    float top = y - LineHeight;
    float leftBottom = top;
    bool right = false;
    int halfHeight = section.halfHeight;
    const auto switchRight = [&]() {
        // The caller has already stepped down for the next item; adding the line back gives the
        // baseline of the last row on the left.
        leftBottom = y + LineHeight;
        y = top;
        right = true;
    };
    const auto continueOnNewPage = [&](std::size_t index) {
        NewPage();
        SetFont(regularFont, 8);
        y = pageHeight - BottomMargin;
        right = false;
        top = y;
        leftBottom = y;
        // The rest of the section is split in halves again on the new page.
        int total = 0;
        // Counts from the item that did not fit, since it is the first one drawn on the new page.
        for (std::size_t rest = index; rest < section.items.size(); ++rest)
            total += section.items[rest].height;
        halfHeight = total / 2;
    };
    for (std::size_t index = 0; index < section.items.size(); ++index) {
        Item& item = section.items[index];
        y -= LineHeight;
        // An item that would reach into the bottom margin moves to the right column even if half
        // the height is not reached yet.
        if (y - static_cast<float>(item.height) < BottomMargin) {
            if (!right)
                switchRight();
            // The right column starts where the left one did; an item that does not fit
            // there either goes to the next page, never below the page's foot.
            if (y - static_cast<float>(item.height) < BottomMargin)
                continueOnNewPage(index);
        } else if (!right && top - y >= static_cast<float>(halfHeight)) {
            switchRight();
        }
        const float labelX = right ? rightLabelX : leftLabelX;
        const float valueX = right ? rightValueX : leftValueX;

        if (item.status == ItemStatus::Pass)
            FillRect(labelX - 2, y + 10, 286, -static_cast<float>(item.height), passBackground, 1);
        else if (item.status == ItemStatus::Fail)
            FillRect(labelX - 2, y + 10, 286, -static_cast<float>(item.height), failBackground, 1);
        else if (zebra)
            FillRect(labelX - 2, y + 10, 286, -static_cast<float>(item.height), bandGrey, 0.4f);

        const std::string firstLabel = item.labels.empty() ? std::string() : item.labels.front();
        const bool timeLabel = firstLabel == startTime || firstLabel == duration;
        const bool statusLabel = std::find(statusLabels.begin(), statusLabels.end(), firstLabel) != statusLabels.end();
        float lineY = y;
        float lastValueY = y;
        for (const auto& line : item.values) {
            const std::size_t colon = line.find(':');
            // A value such as "Drive 1: PASSED" is split at its first colon, with the prefix in
            // black and the rest coloured by the word found in it. Start times and durations are
            // left out because their colons separate digits.
            if (colon != std::string::npos && !timeLabel) {
                const std::string prefix = line.substr(0, colon + 1);
                const std::string rest = line.substr(colon + 1);
                SetFont(firstLabel == targetDevice ? boldFont : regularFont, 8);
                const float prefixWidth = HPDF_Page_TextWidth(page, prefix.c_str());
                WriteBytes(prefix, valueX, lineY, black);
                SetFont(regularFont, 8);
                const bool good = ContainsIgnoreCase(rest, passed)
                    || rest.find(clear.toStdString()) != std::string::npos
                    || rest.find(purge.toStdString()) != std::string::npos;
                const Rgb& colour = good                ? green
                    : ContainsIgnoreCase(rest, fail)    ? red
                    : ContainsIgnoreCase(rest, skipped) ? orange
                                                        : grey;
                WriteBytes(rest, valueX + prefixWidth, lineY, colour);
            } else {
                // Without a split the whole line has one colour, and only the listed status labels
                // take it from the item's status.
                WriteBytes(line, valueX, lineY, statusLabel ? StatusColour(item.status) : black);
            }
            lastValueY = lineY;
            lineY -= LineHeight;
        }
        lineY = y;
        float lastLabelY = y;
        for (const auto& label : item.labels) {
            SetFont(label == userFields || label == targetDevice ? boldFont : regularFont, 8);
            WriteBytes(label, labelX, lineY, black);
            SetFont(regularFont, 8);
            lastLabelY = lineY;
            lineY -= LineHeight;
        }
        // The cursor rests on the last baseline of the longer side, and the next item steps down
        // from there.
        y = std::min(lastValueY, lastLabelY);
        zebra = !zebra;
    }
    // Continues below the deeper column. If the right one was never used, leftBottom still holds
    // the top and y decides.
    y = std::min(leftBottom, y) - LineHeight;
}

void PdfReport::RenderGrid(Section& section)
{
    constexpr float labelXs[] = { 20, 166, 312, 458 };
    constexpr float valueXs[] = { 100, 246, 392, 538 };
    LayoutSection(section, 78, 60);
    // The title must keep room for the tallest of the first four items, as they share the first
    // row.
    int firstRow = 0;
    for (std::size_t i = 0; i < section.items.size() && i < 4; ++i)
        firstRow = std::max(firstRow, section.items[i].height);
    DrawSectionTitle(section.title, static_cast<float>(firstRow));

    const float start = std::trunc(y);
    // Each column has its own cursor, so a tall item pushes down only the items below it in the
    // same column.
    float columns[4] = { start, start, start, start };
    float lowest = start;
    // If all four items of a row run out of room, the first opens a new page, the second and third
    // reuse it through overflowPage, and the fourth makes it the main page for the rows that
    // follow.
    HPDF_Page mainPage = page;
    HPDF_Page overflowPage = page;
    bool overflowOpen = false;
    bool rowWrap = false;
    int column = 0;
    for (auto& item : section.items) {
        float& columnY = columns[column];
        columnY -= LineHeight;
        if (columnY - static_cast<float>(item.height) < BottomMargin) {
            if (!overflowOpen) {
                NewPage();
                overflowPage = page;
                SetFont(regularFont, 8);
                overflowOpen = true;
            } else {
                page = overflowPage;
            }
            columnY = pageHeight - BottomMargin;
            if (rowWrap) {
                rowWrap = false;
                overflowOpen = false;
                mainPage = page;
            }
        }
        const float labelX = labelXs[column];
        const float valueX = valueXs[column];
        if (item.status == ItemStatus::Pass)
            FillRect(labelX - 2, columnY + 10, 140, -static_cast<float>(item.height), passBackground, 1);
        else if (item.status == ItemStatus::Fail)
            FillRect(labelX - 2, columnY + 10, 140, -static_cast<float>(item.height), failBackground, 1);

        SetFont(regularFont, 9);
        float lineY = std::trunc(columnY);
        float lastValueY = columnY;
        for (const auto& line : item.values) {
            WriteBytes(line, valueX, lineY, StatusColour(item.status));
            lastValueY = lineY;
            lineY -= LineHeight;
        }
        SetFont(boldFont, 8);
        lineY = columnY;
        float lastLabelY = columnY;
        for (const auto& label : item.labels) {
            WriteBytes(label, labelX, lineY, black);
            lastLabelY = lineY;
            lineY -= LineHeight;
        }
        SetFont(regularFont, 8);
        columnY = std::min(lastValueY, lastLabelY);
        lowest = std::min(lowest, columnY);

        column = (column + 1) % 4;
        if (overflowOpen) {
            // Goes back to the old page after each item, so that the next column can still use the
            // room left there.
            page = mainPage;
            if (column == 3)
                rowWrap = true;
        }
    }
    y = lowest;
}

// Runs after the last page was added, since each footer shows the total. It leaves page pointing
// to the last page.
void PdfReport::DrawPageFooters()
{
    const int count = static_cast<int>(pages.size());
    int number = 0;
    for (HPDF_Page footerPage : pages) {
        page = footerPage;
        const std::string text = Encode(tr("Page %1/%2").arg(++number).arg(count).toStdString());
        SetFont(regularFont, 8);
        const float width = HPDF_Page_TextWidth(page, text.c_str());
        WriteBytes(text, HPDF_Page_GetWidth(page) - width - 36, 30, slate);
    }
}

std::string PdfReport::Save()
{
    // Empty if Begin was not called, or if an earlier Save already used up the document.
    if (!document)
        return {};
    if (options.signatureLine) {
        // The signature takes 28 points above its baseline and 14 below, 42 in all. This comes
        // before the footers because it can add a page.
        if (y - 42 < BottomMargin)
            NewPage();
        SetFont(regularFont, 8);
        y -= 28;
        WriteText(
            tr("Signature:____________________________________________  Date:        /        /        ").toStdString(),
            36, y, slate);
        y -= LineHeight;
    }
    DrawPageFooters();
    std::string path = MakeTempFilePath();
    // The report holds the drives' and the customer's details: the file is made new, for
    // its user alone, and never through a name someone else put in the temporary folder.
    QByteArray bytes;
    HPDF_STATUS status = HPDF_SaveToStream(document);
    if (status == HPDF_OK) {
        HPDF_UINT32 size = HPDF_GetStreamSize(document);
        bytes.resize(qsizetype(size));
        // On entry size is the room in the buffer, on return the number of bytes read, to which
        // the buffer is then cut.
        status = HPDF_ReadFromStream(document, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
        // The stream's end is reported with the last bytes.
        if (status == HPDF_STREAM_EOF)
            status = HPDF_OK;
        bytes.resize(qsizetype(size));
    }
    // The PDF has been copied into bytes, so the document and its page handles can go whatever
    // becomes of the file.
    HPDF_Free(document);
    document = nullptr;
    page = nullptr;
    pages.clear();
    QFile file(QString::fromStdString(path));
    const bool written = status == HPDF_OK
        && file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(bytes) == bytes.size() && file.flush();
    // A document that could not be written leaves no path to a file that is not whole.
    if (!written) {
        // An open that failed because the name was taken leaves isOpen false, so a file that was
        // there before is not removed.
        if (file.isOpen()) {
            file.close();
            file.remove();
        }
        path.clear();
    }
    return path;
}

} // namespace Reporting::Generators::Visual
