// The buffer viewer's top-level window as the console window uses it: created without a parent beside the
// console window, raised, iconized and closed together with it. It holds the view, which the console window
// refreshes after each line it runs.
#pragma once

#include <wx/frame.h>

#include "gui/buffer_view.h"

class MyBufferFrame : public wxFrame {
public:
    MyBufferFrame(wxWindow* parent, const wxString& title, const wxPoint& pos, const wxSize& size);

    MyBufferView* view;  // a child window, destroyed with the frame

private:
    void OnSize(wxSizeEvent& event);
    // Vetoes a close that may be vetoed, so the console window's pointers to it stay good; a forced close (the
    // console window's exit) destroys it.
    void OnClose(wxCloseEvent& event);

    wxDECLARE_EVENT_TABLE();
};
