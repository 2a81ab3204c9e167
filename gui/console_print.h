// Printing the console window's entry or log: the printout that draws a text control's lines page by page, and
// the page header every printed page carries.
#pragma once

#include <wx/dc.h>
#include <wx/print.h>
#include <wx/textctrl.h>

// The pages of a text control's lines, 10-point fixed-pitch under a header titled "Log Data".
class ConsolePrintout : public wxPrintout {
public:
    // The control is not owned and must outlive the printout.
    ConsolePrintout(const wxString& title, wxTextCtrl* text);
    ~ConsolePrintout() override;

    bool OnBeginDocument(int startPage, int endPage) override;
    // True while the page is within the page count: the estimate until a page is drawn, the measured count after.
    bool HasPage(int page) override;
    // False without a device context; otherwise draws the page and sets the context's user scale back to 1:1.
    bool OnPrintPage(int page) override;
    // Reads the control's line count and estimates 60 lines a page: pages 1 to that estimate.
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;

    // Draws one page's lines and its header, measuring how many lines fit and recounting the pages.
    void DrawPage(wxDC* dc, int page);

    int pageCount = 2;
    int lineCount = 0;
    int nextLine = 0;
    int linesPerPage = 0;
    wxTextCtrl* textCtrl;
};

// Draws a page header in the context's current font: "PAGE n" at (10, 10), the title below it and a rule below
// the title across the page. A null title counts as empty; the printout is not used. Returns 1.
int WritePageHeader(wxPrintout* printout, wxDC* dc, const char* title, int page);
