// Printing the console window's entry or log: the printout that draws a text control's lines page by page, and
// the page header every printed page carries.
#pragma once

#include <string>
#include <vector>

#include <wx/dc.h>
#include <wx/print.h>
#include <wx/textctrl.h>

// The pages of a text control's lines, 10-point fixed-pitch under a header titled "Log Data". The lines and
// the page count are taken once, when the job is prepared, from the printout's own device context and page size;
// the pages are laid out in the same logical units on the printer and in the preview, so both have the same
// pages.
class ConsolePrintout : public wxPrintout {
public:
    // The control is not owned and must outlive the printout.
    ConsolePrintout(const wxString& title, wxTextCtrl* text);
    ~ConsolePrintout() override;

    // Takes the control's lines and measures the page: the line height and the lines that fit, the page count.
    void OnPreparePrinting() override;
    bool OnBeginDocument(int startPage, int endPage) override;
    // True while the page is within the page count.
    bool HasPage(int page) override;
    // False without a device context; otherwise draws the page and sets the context's user scale back to 1:1.
    bool OnPrintPage(int page) override;
    // Pages 1 to the page count of the preparation.
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;

    // Draws one page's lines and its header.
    void DrawPage(wxDC* dc, int page);

    int pageCount = 1;
    int lineCount = 0;
    int nextLine = 0;
    int linesPerPage = 0;
    wxTextCtrl* textCtrl;

private:
    // Sets the context's user scale so that a logical unit is a screen pixel on the page, whatever the context's
    // resolution; selects the printout's font. The scale.
    double prepareContext(wxDC* dc);

    std::vector<std::string> lines;  // the control's lines as they were when the job was prepared
    wxCoord lineHeight = 0;          // logical units
};

// Draws a page header in the context's current font: "PAGE n" at (10, 10), the title below it and a rule below
// the title across the page. A null title counts as empty; the printout is not used. Returns 1.
int WritePageHeader(wxPrintout* printout, wxDC* dc, const char* title, int page);
