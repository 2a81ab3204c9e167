// Printing the console window's entry or log: the printout, the page header, and the console window's print,
// preview, print setup and page setup commands.
#include "gui/console_print.h"

#include <cstdio>

#include <wx/cmndata.h>
#include <wx/msgdlg.h>
#include <wx/printdlg.h>

#include "gui/console.h"
#include "gui/gui.h"
#include "gui/print_pages.h"
#include "gui/text_bytes.h"

// ---------------------------------------------------------------- the printout

ConsolePrintout::ConsolePrintout(const wxString& title, wxTextCtrl* text) : wxPrintout(title), textCtrl(text) {}

ConsolePrintout::~ConsolePrintout() = default;

bool ConsolePrintout::OnBeginDocument(int startPage, int endPage) {
    return wxPrintout::OnBeginDocument(startPage, endPage);
}

bool ConsolePrintout::HasPage(int page) { return page <= pageCount; }

bool ConsolePrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (dc == nullptr) return false;
    DrawPage(dc, page);
    // DrawPage may have set a printer scale; resetting it leaves the context at 1:1 once the page
    // is done.
    dc->SetUserScale(1.0, 1.0);
    return true;
}

void ConsolePrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
    // Called before any page is drawn: the line count is read once per run here, and nextLine
    // restarts at the first line.
    lineCount = textCtrl->GetNumberOfLines();
    nextLine = 0;
    pageCount = gui::estimatedPages(lineCount);
    *minPage = 1;
    *maxPage = pageCount;
    *pageFrom = 1;
    *pageTo = pageCount;
}

void ConsolePrintout::DrawPage(wxDC* dc, int page) {
    int width = 0, height = 0;
    dc->GetSize(&width, &height);

    // Drawn for the printer itself, the page is scaled from screen to printer resolution; the preview scales
    // by itself.
    float scale = 1.0f;
    int pageWidth = 0, pageHeight = 0;
    GetPageSizePixels(&pageWidth, &pageHeight);
    // The context's height equals the page's pixel height when drawing for the printer itself, not
    // for the preview. The scale is the context width over the page width, times printer over
    // screen resolution: equal widths at 600 and 96 dpi give 6.25.
    if (pageHeight == height) {
        int printerX = 0, printerY = 0, screenX = 0, screenY = 0;
        GetPPIPrinter(&printerX, &printerY);
        GetPPIScreen(&screenX, &screenY);
        if (pageWidth > 0 && screenX > 0)
            scale = (static_cast<float>(width) / static_cast<float>(pageWidth)) *
                    (static_cast<float>(printerX) / static_cast<float>(screenX));
        // A zero or negative scale, or not-a-number, falls back to 1:1.
        if (!(scale > 0.0f)) scale = 1.0f;
        dc->SetUserScale(scale, scale);
    }

    wxFont font(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    dc->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc->SetFont(font);
    wxCoord charWidth = 0, lineHeight = 0;
    // The height of "W" in the 10-point font serves as the height of every line.
    dc->GetTextExtent("W", &charWidth, &lineHeight);

    // The measured page count replaces the estimate from GetPageInfo, so HasPage answers by it for
    // the pages after this one.
    linesPerPage = gui::linesPerPage(height, lineHeight, scale);
    pageCount = gui::measuredPages(lineCount, linesPerPage);
    const gui::PageLines lines = gui::linesOfPage(page, lineCount, linesPerPage);
    nextLine = lines.first;
    // Lines start at x 40 and four line heights down, below the header: with a line height of 15
    // the first line is at y 60. nextLine ends one past the page's last line, or back at 0 after
    // the last page.
    for (int k = 0; k < lines.count; ++k, ++nextLine)
        dc->DrawText(textCtrl->GetLineText(nextLine), 40, (4 + k) * lineHeight);
    if (nextLine >= lineCount) nextLine = 0;

    WritePageHeader(this, dc, "Log Data", page);
}

int WritePageHeader(wxPrintout*, wxDC* dc, const char* title, int page) {
    const wxString heading = gui::toWx(title != nullptr ? title : "");
    wxCoord titleWidth = 0, titleHeight = 0;
    dc->GetTextExtent(heading, &titleWidth, &titleHeight);
    int width = 0, height = 0;
    dc->GetSize(&width, &height);
    dc->SetPen(*wxBLACK_PEN);
    char number[32];
    std::snprintf(number, sizeof number, "PAGE %d", page);
    dc->DrawText(number, 10, 10);
    dc->DrawText(heading, 10, titleHeight + 10);
    // The title sits one title height below "PAGE n" and the rule one more below: with a title
    // height of 14, the title is at y 24 and the rule at y 38.
    dc->DrawLine(10, 2 * titleHeight + 10, width, 2 * titleHeight + 10);
    return 1;
}

// ---------------------------------------------------------------- the console window's print commands

void MyConsoleFrame::OnPrintEntries(wxCommandEvent& event) {
    // The control is chosen first because OnPrint and OnPrintPreview print whatever textToPrint
    // names.
    textToPrint = panel->entry;
    OnPrint(event);
}

void MyConsoleFrame::OnPrintLog(wxCommandEvent& event) {
    gui::flushLog();
    textToPrint = panel->log;
    OnPrint(event);
}

void MyConsoleFrame::OnPrintPreviewEntries(wxCommandEvent& event) {
    textToPrint = panel->entry;
    OnPrintPreview(event);
}

void MyConsoleFrame::OnPrintPreviewLog(wxCommandEvent& event) {
    gui::flushLog();
    textToPrint = panel->log;
    OnPrintPreview(event);
}

void MyConsoleFrame::OnPrint(wxCommandEvent&) {
    // A copy of the shared print settings: only a successful print writes the dialog's settings
    // back, so a cancel or error leaves them as they were.
    wxPrintDialogData data(*g_printData);
    data.EnableSelection(true);
    wxPrinter printer(&data);
    ConsolePrintout printout("Console printout", textToPrint);
    // true shows the print dialog before printing.
    if (printer.Print(this, &printout, true)) {
        *g_printData = printer.GetPrintDialogData().GetPrintData();
    } else if (wxPrinter::GetLastError() == wxPRINTER_ERROR) {
        wxMessageBox("There was a problem printing.\nPerhaps your current printer is not set correctly?",
                     "Printing", wxOK);
    } else {
        wxMessageBox("Printing canceled", "Printing", wxOK);
    }
}

void MyConsoleFrame::OnPrintPreview(wxCommandEvent&) {
    wxPrintDialogData data(*g_printData);
    // One printout draws the preview and the other serves a print started from it; the preview
    // owns both, so deleting it below frees them too.
    auto* preview = new wxPrintPreview(new ConsolePrintout("Console Printout", textToPrint),
                                       new ConsolePrintout("Console Printout", textToPrint), &data);
    if (!preview->IsOk()) {
        delete preview;
        wxMessageBox("There was a problem previewing.\nPerhaps your current printer is not set correctly?",
                     "Previewing", wxOK);
        return;
    }
    auto* frame = new wxPreviewFrame(preview, this, "Print Preview", wxPoint(100, 100), wxSize(600, 650),
                                     wxDEFAULT_FRAME_STYLE);
    frame->Centre(wxBOTH);
    frame->Initialize();
    // Laying out its control bar and page fits the frame to the bar alone on GTK: it gets its size back.
    frame->SetSize(wxSize(600, 650));
    frame->Centre(wxBOTH);
    frame->Show(true);
}

void MyConsoleFrame::OnPageSetup(wxCommandEvent&) {
    *g_pageSetupData = *g_printData;
    wxPageSetupDialog dialog(this, g_pageSetupData);
    dialog.ShowModal();
    *g_printData = dialog.GetPageSetupDialogData().GetPrintData();
    *g_pageSetupData = dialog.GetPageSetupDialogData();
}

void MyConsoleFrame::OnPrintSetup(wxCommandEvent&) {
    wxPrintDialogData data(*g_printData);
    wxPrintDialog dialog(this, &data);
    dialog.ShowModal();
    *g_printData = dialog.GetPrintDialogData().GetPrintData();
}
