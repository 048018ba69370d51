#pragma once

#include "Reporting/Generators/Visual/VisualReport.h"

#include <QStringEncoder>

#include <hpdf.h>

#include <list>
#include <string>

namespace Reporting::Generators::Visual {

struct Rgb {
    float r;
    float g;
    float b;
};

// libharu's error callback: logs and lets the document go on.
void HPDF_STDCALL ErrorHandler(HPDF_STATUS error, HPDF_STATUS detail, void* user);

// The visual report drawn on Letter pages with libharu.
class PdfReport : public VisualReport {
public:
    PdfReport();
    ~PdfReport() override;
    PdfReport(const PdfReport&) = delete;
    PdfReport& operator=(const PdfReport&) = delete;

    std::string Extension() const override;
    void Begin(const std::string& title) override;
    void RenderSection(Section& section) override;
    std::string Save() override;

    // Draws UTF-8 text with its baseline starting at (x, y) in the current font.
    void WriteText(const std::string& text, float x, float y, const Rgb& colour);

private:
    // The bytes the fonts are set up for: Windows-1252 for Helvetica (unmapped characters
    // as "?"), Shift_JIS for the Japanese fonts.
    std::string Encode(const std::string& text);
    void WriteBytes(const std::string& bytes, float x, float y, const Rgb& colour);
    void NewPage();
    void DrawHeader(const std::string& title);
    // firstRowHeight: what the section's first row takes below the title.
    void DrawSectionTitle(const std::string& title, float firstRowHeight);
    void DrawDivider();
    void FillRect(float x, float y, float width, float height, const Rgb& colour, float alpha);
    void LayoutItem(Item& item, float labelWidth, float valueWidth);
    void LayoutSection(Section& section, float labelWidth, float valueWidth);
    void RenderList(Section& section);
    void RenderGrid(Section& section);
    void DrawPageFooters();
    void SetFont(HPDF_Font font, float size);
    static QByteArray ReadResource(const QString& path);

    HPDF_Doc document = nullptr;
    HPDF_Page page = nullptr;
    std::list<HPDF_Page> pages;
    HPDF_Font regularFont = nullptr;
    HPDF_Font boldFont = nullptr;
    float pageWidth = 0;
    float pageHeight = 0;
    float y = 0;
    bool zebra = true;
    QStringEncoder shiftJis;
    QStringEncoder windows1252;
};

} // namespace Reporting::Generators::Visual
