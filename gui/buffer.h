// The buffer viewer as the console window uses it: the view it refreshes after each line and the viewer window
// it creates, raises, iconizes and closes together with itself.
//
// The viewer is not built yet: these members do nothing. Its window class keeps the names and signatures of the
// window library's frame operations that the console window calls, so that the viewer can become a wxFrame with
// its view without a change to the console window.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxWindow;

// The hex view over the read and write buffers.
class MyBufferView {
public:
    // Redraws the view from the buffers; the console window calls it after every line it runs.
    void Update();
};

// The buffer viewer's top-level window, created without a parent beside the console window.
class MyBufferFrame {
public:
    MyBufferFrame(wxWindow* parent, const wxString& title, const wxPoint& pos, const wxSize& size);
    ~MyBufferFrame();
    MyBufferFrame(const MyBufferFrame&) = delete;
    MyBufferFrame& operator=(const MyBufferFrame&) = delete;

    void SetMinSize(const wxSize& size);
    bool Show(bool show = true);
    void Raise();
    void Iconize(bool iconize = true);
    // Closes the viewer; with force set the close cannot be vetoed. The object is gone afterwards.
    bool Close(bool force = false);

    MyBufferView* view;  // owned
};
