// Printing the console window's entry or log: the printout and the page header.
#include "gui/wx/console_print.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "gui/logic/print_pages.h"
#include "gui/wx/text_bytes.h"

// ---------------------------------------------------------------- the printout

ConsolePrintout::ConsolePrintout(const wxString& title, wxTextCtrl* text) : wxPrintout(title), textCtrl(text) {}

ConsolePrintout::~ConsolePrintout() = default;

namespace {

constexpr int kTextLeft = 40;               // logical units: where the text lines start on the page
constexpr int kMeasureMagnification = 100;  // the font is measured at 100 times its size
constexpr int kSampleLength = 80;           // characters of the line that fitFont measures
constexpr std::size_t kLongestMeasured = 4096;

// The printout's font, 10-point fixed-pitch, or that font magnified.
wxFont printFont(int magnification = 1) {
    return wxFont(10 * magnification, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
}

}  // namespace

double ConsolePrintout::prepareContext(wxDC* dc) {
    // The printer's context is as large as the page in its own pixels, the preview's as its picture of the page:
    // both map the page onto screen pixels, so the text takes the same share of the page in each.
    int width = 0, height = 0;
    dc->GetSize(&width, &height);
    int pageWidth = 0, pageHeight = 0;
    GetPageSizePixels(&pageWidth, &pageHeight);
    int printerX = 0, printerY = 0, screenX = 0, screenY = 0;
    GetPPIPrinter(&printerX, &printerY);
    GetPPIScreen(&screenX, &screenY);
    double scale = 1.0;
    if (pageWidth > 0 && screenX > 0)
        scale = (static_cast<double>(width) / pageWidth) * (static_cast<double>(printerX) / screenX);
    if (!(scale > 0.0)) scale = 1.0;
    dc->SetUserScale(scale, scale);
    dc->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc->SetFont(printFont());
    return scale;
}

void ConsolePrintout::fitFont(wxDC* dc) const {
    // A context that rounds each character to its own pixels draws the font wider than the layout measured it
    // (the preview at a small zoom, by up to a pixel a character): the font is then made smaller, a step at a
    // time, until a line of the sample's length is no wider than the layout has it.
    if (!(sampleWidth > 0.0)) return;
    const wxString sample(wxUniChar('W'), kSampleLength);
    wxFont font = dc->GetFont();
    double size = font.GetFractionalPointSize();
    for (int step = 0; step < 8; ++step) {
        wxCoord width = 0, height = 0;
        dc->GetTextExtent(sample, &width, &height);
        if (width <= sampleWidth || size < 1.0) return;
        size *= sampleWidth / width * 0.99;
        font.SetFractionalPointSize(size);
        dc->SetFont(font);
    }
}

void ConsolePrintout::OnPreparePrinting() {
    nextLine = 0;
    // The page is measured in the context the pages are drawn in (the printer's, or the preview's picture of the
    // page), in the logical units the drawing uses; without a context, on the screen, with the page's size taken
    // from its printer pixels.
    wxBitmap bitmap(1, 1);
    wxMemoryDC screen(bitmap);
    wxDC* dc = GetDC();
    long long width = 0, height = 0;
    if (dc != nullptr) {
        const double scale = prepareContext(dc);
        width = static_cast<long long>(dc->GetSize().GetWidth() / scale);
        height = static_cast<long long>(dc->GetSize().GetHeight() / scale);
    } else {
        dc = &screen;
        int pageWidth = 0, pageHeight = 0, printerX = 0, printerY = 0, screenX = 0, screenY = 0;
        GetPageSizePixels(&pageWidth, &pageHeight);
        GetPPIPrinter(&printerX, &printerY);
        GetPPIScreen(&screenX, &screenY);
        if (printerX > 0 && printerY > 0) {
            width = static_cast<long long>(pageWidth) * screenX / printerX;
            height = static_cast<long long>(pageHeight) * screenY / printerY;
        }
    }
    // The font is measured magnified: a context rounds the 10-point font's size to its own pixels (the preview's
    // at its zoom, the printer's at its resolution), which would give the preview and the print different line
    // heights and breaks. Magnified, both measure what the font itself gives, and lay out the same pages; what
    // the rounding makes a drawn line wider stays inside the right margin.
    const wxFont font = dc->GetFont();
    dc->SetFont(printFont(kMeasureMagnification));
    wxCoord charWidth = 0, magnifiedHeight = 0;
    dc->GetTextExtent("W", &charWidth, &magnifiedHeight);
    lineHeight = static_cast<double>(magnifiedHeight) / kMeasureMagnification;
    wxCoord magnifiedSample = 0;
    dc->GetTextExtent(wxString(wxUniChar('W'), kSampleLength), &magnifiedSample, &magnifiedHeight);
    sampleWidth = static_cast<double>(magnifiedSample) / kMeasureMagnification;
    constexpr long long kLargest = (1 << 30) / kMeasureMagnification;
    const int pageWidth = static_cast<int>(std::clamp<long long>(width, 0, kLargest));
    const int pageHeight = static_cast<int>(std::clamp<long long>(height, 0, kLargest));
    // A control line wider than the room continues on the next printed line.
    const long room = static_cast<long>(gui::printableWidth(pageWidth, kTextLeft)) * kMeasureMagnification;
    // A piece far longer than any page holds is not measured: its magnified width would pass the context's range.
    const gui::TextWidth measure = [dc](const std::string& piece) {
        if (piece.size() > kLongestMeasured) return std::numeric_limits<long>::max();
        wxCoord pieceWidth = 0, pieceHeight = 0;
        dc->GetTextExtent(gui::toWx(piece), &pieceWidth, &pieceHeight);
        return static_cast<long>(pieceWidth);
    };
    lines = gui::brokenLines(gui::printedLines(gui::fromWx(textCtrl->GetValue())), room, measure);
    lineCount = static_cast<int>(lines.size());
    linesPerPage = gui::linesPerPage(pageHeight * kMeasureMagnification, magnifiedHeight, 1.0);
    pageCount = gui::measuredPages(lineCount, linesPerPage);
    if (font.IsOk()) dc->SetFont(font);
    if (dc != &screen) dc->SetUserScale(1.0, 1.0);
}

bool ConsolePrintout::OnBeginDocument(int startPage, int endPage) {
    return wxPrintout::OnBeginDocument(startPage, endPage);
}

bool ConsolePrintout::HasPage(int page) { return page <= pageCount; }

bool ConsolePrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (dc == nullptr) return false;
    DrawPage(dc, page);
    dc->SetUserScale(1.0, 1.0);
    return true;
}

void ConsolePrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
    *minPage = 1;
    *maxPage = pageCount;
    *pageFrom = 1;
    *pageTo = pageCount;
}

void ConsolePrintout::DrawPage(wxDC* dc, int page) {
    prepareContext(dc);
    fitFont(dc);
    const gui::PageLines shown = gui::linesOfPage(page, lineCount, linesPerPage);
    nextLine = shown.first;
    for (int k = 0; k < shown.count; ++k, ++nextLine)
        dc->DrawText(gui::toWx(lines[static_cast<std::size_t>(nextLine)]), kTextLeft,
                     static_cast<wxCoord>(std::lround((4 + k) * lineHeight)));
    if (nextLine >= lineCount) nextLine = 0;

    WritePageHeader(this, dc, "Log Data", page);
}

int WritePageHeader(wxPrintout*, wxDC* dc, const char* title, int page) {
    const wxString heading = gui::toWx(title != nullptr ? title : "");
    wxCoord titleWidth = 0, titleHeight = 0;
    dc->GetTextExtent(heading, &titleWidth, &titleHeight);
    // The rule reaches the page's right edge, in the logical units of a scaled context too.
    const wxCoord width = dc->DeviceToLogicalXRel(dc->GetSize().GetWidth());
    dc->SetPen(*wxBLACK_PEN);
    char number[32];
    std::snprintf(number, sizeof number, "PAGE %d", page);
    dc->DrawText(number, 10, 10);
    dc->DrawText(heading, 10, titleHeight + 10);
    dc->DrawLine(10, 2 * titleHeight + 10, width, 2 * titleHeight + 10);
    return 1;
}
