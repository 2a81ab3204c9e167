// Printing the console window's entry or log: the printout and the page header.
#include "gui/wx/console_print.h"

#include <algorithm>
#include <cstdio>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "gui/logic/print_pages.h"
#include "gui/wx/text_bytes.h"

// ---------------------------------------------------------------- the printout

ConsolePrintout::ConsolePrintout(const wxString& title, wxTextCtrl* text) : wxPrintout(title), textCtrl(text) {}

ConsolePrintout::~ConsolePrintout() = default;

namespace {

wxFont printFont() { return wxFont(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL); }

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

void ConsolePrintout::OnPreparePrinting() {
    lines = gui::printedLines(gui::fromWx(textCtrl->GetValue()));
    lineCount = static_cast<int>(lines.size());
    nextLine = 0;
    // The line height as the screen measures the font: the printer's and the preview's contexts measure it a
    // pixel apart, and would then fit different numbers of lines on the same page.
    wxBitmap bitmap(1, 1);
    wxMemoryDC screen(bitmap);
    screen.SetFont(printFont());
    wxCoord charWidth = 0;
    lineHeight = 0;
    screen.GetTextExtent("W", &charWidth, &lineHeight);
    // The page's height in screen pixels, from its size in printer pixels; the context's own height when the
    // resolutions are unknown.
    int pageWidth = 0, pageHeight = 0, printerX = 0, printerY = 0, screenX = 0, screenY = 0;
    GetPageSizePixels(&pageWidth, &pageHeight);
    GetPPIPrinter(&printerX, &printerY);
    GetPPIScreen(&screenX, &screenY);
    long long height = 0;
    if (printerY > 0 && screenY > 0)
        height = static_cast<long long>(pageHeight) * screenY / printerY;
    else if (wxDC* dc = GetDC())
        height = dc->GetSize().GetHeight();
    linesPerPage = gui::linesPerPage(static_cast<int>(std::min<long long>(height, 1 << 30)), lineHeight, 1.0);
    pageCount = gui::measuredPages(lineCount, linesPerPage);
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
    const gui::PageLines shown = gui::linesOfPage(page, lineCount, linesPerPage);
    nextLine = shown.first;
    for (int k = 0; k < shown.count; ++k, ++nextLine)
        dc->DrawText(gui::toWx(lines[static_cast<std::size_t>(nextLine)]), 40, (4 + k) * lineHeight);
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
