// The hyperlink label of the About box.
#include "gui/wx/hlink.h"

#include <wx/colour.h>
#include <wx/cursor.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "gui/wx/message_box.h"

wxBEGIN_EVENT_TABLE(HLink, wxGenericStaticText)
    EVT_LEFT_DOWN(HLink::OnMouseEvent)
    EVT_LEFT_UP(HLink::OnMouseEvent)
    EVT_MIDDLE_DOWN(HLink::OnMouseEvent)
    EVT_MIDDLE_UP(HLink::OnMouseEvent)
    EVT_RIGHT_DOWN(HLink::OnMouseEvent)
    EVT_RIGHT_UP(HLink::OnMouseEvent)
    EVT_MOTION(HLink::OnMouseEvent)
    EVT_LEFT_DCLICK(HLink::OnMouseEvent)
    EVT_MIDDLE_DCLICK(HLink::OnMouseEvent)
    EVT_RIGHT_DCLICK(HLink::OnMouseEvent)
    EVT_LEAVE_WINDOW(HLink::OnMouseEvent)
    EVT_ENTER_WINDOW(HLink::OnMouseEvent)
    EVT_MOUSEWHEEL(HLink::OnMouseEvent)
wxEND_EVENT_TABLE()

HLink::HLink(wxWindow* parent, int id, const wxString& label, const wxString& address, const wxPoint& pos,
             const wxSize& size, int style)
    : wxGenericStaticText(parent, id, label, pos, size, style, "none"),
      linkColour(wxTheColourDatabase->Find("BLUE")),
      url(address) {
    DrawLink();
    // The bold font needs more room than the label was given.
    SetInitialSize(size);
}

void HLink::DrawLink() {
    linkFont = GetFont();
    SetForegroundColour(linkColour);
    linkFont.SetWeight(wxFONTWEIGHT_BOLD);
    linkFont.SetUnderlined(true);
    SetFont(linkFont);
    Refresh(true);
}

bool HLink::GotoURL() {
    // The failure is reported by the caller's message box, not by the library's log.
    wxLogNull quiet;
    return wxLaunchDefaultBrowser(url);
}

void HLink::OnMouseEvent(wxMouseEvent& event) {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_ENTER_WINDOW) {
        SetCursor(wxCursor(wxCURSOR_HAND));
    } else if (type == wxEVT_LEAVE_WINDOW) {
        SetCursor(wxNullCursor);
    } else if (type == wxEVT_LEFT_UP) {
        if (!GotoURL())
            // The label has no menu to copy the address from: the box shows it in an entry, to be copied into a
            // browser.
            messageBox(
                "Error loading the web browser.\nA default web browser may not be installed or properly "
                "setup.\n\nThe link's address:",
                "Message", wxOK | wxCENTRE, url);
    }
    event.Skip();
}
