// Printing the console window's entry or log: the printout that draws a text control's lines page by page, and
// the page header every printed page carries.
#pragma once

#include <string>
#include <vector>

#include <wx/dc.h>
#include <wx/print.h>
#include <wx/textctrl.h>

// The pages of a text control's lines, 10-point fixed-pitch under a header titled "Log Data". A line wider than
// the room between the left margin and a right margin of 5 % of the page continues on the next printed line. The
// printed lines and the page count are taken once, when the job is prepared, measured in the printout's own
// device context; every page is drawn from them, in logical units that are the screen's pixels on the page both
// on the printer and in the preview.
class ConsolePrintout : public wxPrintout {
public:
    // The control is not owned and must outlive the printout.
    ConsolePrintout(const wxString& title, wxTextCtrl* text);
    ~ConsolePrintout() override;

    // Takes the control's lines and measures the page: the line height, the printed lines, the lines that fit a
    // page and the page count.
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
    // Makes the context's font smaller where it draws text wider than the layout measured it.
    void fitFont(wxDC* dc) const;

    std::vector<std::string> lines;  // the printed lines of the control's text when the job was prepared
    double lineHeight = 0;           // logical units
    double sampleWidth = 0;          // logical units: the width of a line of 80 "W" as the layout measured it
};

// Draws a page header in the context's current font: "PAGE n" at (10, 10), the title below it and a rule below
// the title across the page. A null title counts as empty; the printout is not used. Returns 1.
int WritePageHeader(wxPrintout* printout, wxDC* dc, const char* title, int page);
