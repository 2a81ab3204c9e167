// The buffer viewer's window: the frame around the hex view with its menus of buffer files, editing and view
// scripts. The console window creates it once, raises, iconizes and closes it together with itself.
#pragma once

#include <memory>

#include <wx/frame.h>

#include "gui/logic/view_scripts.h"
#include "gui/wx/buffer_view.h"
#include "gui/wx/menu_showing.h"
#include "values/varlist.h"

class wxMenuEvent;
class wxUpdateUIEvent;

class MyBufferFrame : public wxFrame {
public:
    // A top-level window (parent null) titled "Read Buffer" by its view once that is made.
    MyBufferFrame(wxFrame* parent, const char* title, int x, int y, int width, int height);
    ~MyBufferFrame() override;

    MyBufferView* view;  // a child window, destroyed with the frame
    int viewAsMenu = 2;  // position of the View As menu in the menu bar
    ListVar viewNames;   // the View As items' names without ".view"; element i is the item of id 2000 + i

private:
    void buildMenus();
    // Brings the View As items in line with the views folder; true when they changed. A folder of no view gives
    // one disabled item, the start item's text. Nothing when the folder cannot be read; an error leaves the menu as
    // it was, and the next call reads the folder again.
    bool rebuildViewAs();

    gui::ViewScriptsFolder viewScripts;  // the views folder, read again only once it may have changed
    std::unique_ptr<gui::MenuShowing> viewAsShowing;  // brings View As up to date before GTK lays it out

    void MyQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnFileSave(wxCommandEvent& event);
    void OnFileLoad(wxCommandEvent& event);
    void OnViewBuffer(wxCommandEvent& event);
    void OnCopyToClipboard(wxCommandEvent& event);
    void OnPasteFromClipboard(wxCommandEvent& event);
    void OnCopyToScratchPad(wxCommandEvent& event);
    void OnPasteFromScratchPad(wxCommandEvent& event);
    void OnClear(wxCommandEvent& event);
    void OnGoto(wxCommandEvent& event);
    void OnFind(wxCommandEvent& event);
    void OnUpdateFind(wxUpdateUIEvent& event);
    void OnFindAgain(wxCommandEvent& event);
    void OnUpdateFindAgain(wxUpdateUIEvent& event);
    void OnShowViews(wxCommandEvent& event);
    void OnUpdateShowViews(wxMenuEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnClose(wxCloseEvent& event);
    wxDECLARE_EVENT_TABLE();
};
