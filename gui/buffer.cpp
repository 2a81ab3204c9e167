// The buffer viewer's top-level window.
#include "gui/buffer.h"

wxBEGIN_EVENT_TABLE(MyBufferFrame, wxFrame)
    EVT_SIZE(MyBufferFrame::OnSize)
    EVT_CLOSE(MyBufferFrame::OnClose)
wxEND_EVENT_TABLE()

MyBufferFrame::MyBufferFrame(wxWindow* parent, const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(parent, wxID_ANY, title, pos, size,
              wxCAPTION | wxRESIZE_BORDER | wxTINY_CAPTION | wxCLIP_CHILDREN, "frame") {
    CreateStatusBar(2, wxST_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
    // The view is placed 5 pixels in and made 10 pixels smaller each way than the size asked for
    // the frame: 400 by 300 gives a 390 by 290 view.
    view = new MyBufferView(this, wxPoint(5, 5), wxSize(size.GetWidth() - 10, size.GetHeight() - 10));
}

// Resizing is passed straight to the view's handler.
void MyBufferFrame::OnSize(wxSizeEvent& event) { view->OnSize(event); }

void MyBufferFrame::OnClose(wxCloseEvent& event) {
    if (event.CanVeto()) {
        event.Veto();
        return;
    }
    Destroy();
}
