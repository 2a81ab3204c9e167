// A label that behaves as a web link: blue, bold and underlined, a hand cursor while the mouse is over it, and a
// click that opens its address with the desktop's default browser.
#pragma once

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/generic/stattextg.h>

// Built on the window library's own drawn label rather than the native one: on GTK a native label has no window
// of its own and never hears the mouse enter or leave it.
class HLink : public wxGenericStaticText {
public:
    HLink(wxWindow* parent, int id, const wxString& label, const wxString& url, const wxPoint& pos,
          const wxSize& size, int style);

    // Gives the label the link look: the link colour, the font made bold and underlined.
    void DrawLink();
    // Opens the address with the desktop's default browser, through the window library (no shell); false when
    // that failed.
    bool GotoURL();

    wxColour linkColour;
    wxString url;
    wxFont linkFont;

private:
    void OnMouseEvent(wxMouseEvent& event);
    wxDECLARE_EVENT_TABLE();
};
