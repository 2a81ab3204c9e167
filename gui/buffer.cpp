// The buffer viewer's hooks: they do nothing until the viewer is built.
#include "gui/buffer.h"

void MyBufferView::Update() {}

MyBufferFrame::MyBufferFrame(wxWindow*, const wxString&, const wxPoint&, const wxSize&) : view(new MyBufferView) {}

MyBufferFrame::~MyBufferFrame() { delete view; }

void MyBufferFrame::SetMinSize(const wxSize&) {}

bool MyBufferFrame::Show(bool) { return true; }

void MyBufferFrame::Raise() {}

void MyBufferFrame::Iconize(bool) {}

bool MyBufferFrame::Close(bool) {
    delete this;
    return true;
}
