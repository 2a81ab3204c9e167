// The buffer viewer's frame: construction and menus, the switch between the buffers and the View As menu of view
// scripts.
#include "gui/wx/buffer.h"

#include <string>
#include <vector>

#include <wx/menu.h>

#include "devcmds/devcmds.h"
#include "gui/logic/console_logic.h"
#include "gui/wx/gui.h"
#include "gui/wx/text_bytes.h"
#include "state/shell_state.h"
#include "values/fileaccess.h"

namespace {

enum MenuId : int {
    ID_QUIT = 100,
    ID_ABOUT = 101,
    ID_PRINT_SETUP = 102,
    ID_PAGE_SETUP = 103,
    ID_CLEAR = 104,
    ID_PRINT = 105,
    ID_PREVIEW = 106,
    ID_SAVE = 107,
    ID_LOAD = 108,
    ID_COPY_ASCII = 250,
    ID_PASTE_TEXT = 251,  // bound, but no menu item carries it
    ID_COPY_BINARY = 252,
    ID_PASTE_BINARY = 253,
    ID_SWITCH_BUFFER = 500,
    ID_FIND = 501,
    ID_FIND_AGAIN = 502,
    ID_GOTO = 503,
    ID_FIRST_VIEW = 2000,
    ID_LAST_VIEW = 2999,
};

// The View As menu's item before its first opening, and its one item while the folder holds no view.
constexpr const char* kViewAsStartItem = "Display buffer as..";

std::string viewsFolder() { return std::string(dataDir.getstr()) + "views"; }

}  // namespace

wxBEGIN_EVENT_TABLE(MyBufferFrame, wxFrame)
    EVT_MENU(ID_QUIT, MyBufferFrame::MyQuit)
    EVT_MENU(ID_ABOUT, MyBufferFrame::OnAbout)
    EVT_MENU(ID_SAVE, MyBufferFrame::OnFileSave)
    EVT_MENU(ID_LOAD, MyBufferFrame::OnFileLoad)
    EVT_MENU(ID_SWITCH_BUFFER, MyBufferFrame::OnViewBuffer)
    EVT_MENU(ID_COPY_ASCII, MyBufferFrame::OnCopyToClipboard)
    EVT_MENU(ID_PASTE_TEXT, MyBufferFrame::OnPasteFromClipboard)
    EVT_MENU(ID_COPY_BINARY, MyBufferFrame::OnCopyToScratchPad)
    EVT_MENU(ID_PASTE_BINARY, MyBufferFrame::OnPasteFromScratchPad)
    EVT_MENU(ID_CLEAR, MyBufferFrame::OnClear)
    EVT_MENU(ID_GOTO, MyBufferFrame::OnGoto)
    EVT_MENU(ID_FIND, MyBufferFrame::OnFind)
    EVT_UPDATE_UI(ID_FIND, MyBufferFrame::OnUpdateFind)
    EVT_MENU(ID_FIND_AGAIN, MyBufferFrame::OnFindAgain)
    EVT_UPDATE_UI(ID_FIND_AGAIN, MyBufferFrame::OnUpdateFindAgain)
    EVT_MENU_RANGE(ID_FIRST_VIEW, ID_LAST_VIEW, MyBufferFrame::OnShowViews)
    EVT_MENU_OPEN(MyBufferFrame::OnUpdateShowViews)
    EVT_IDLE(MyBufferFrame::OnIdle)
    EVT_SIZE(MyBufferFrame::OnSize)
    EVT_CLOSE(MyBufferFrame::OnClose)
wxEND_EVENT_TABLE()

MyBufferFrame::MyBufferFrame(wxFrame* parent, const char* title, int x, int y, int width, int height)
    : wxFrame(parent, wxID_ANY, gui::toWx(title), wxPoint(x, y), wxSize(width, height),
              wxCAPTION | wxRESIZE_BORDER | wxTINY_CAPTION | wxCLIP_CHILDREN, "frame"),
      viewScripts(viewsFolder()) {
    m_deferShow = false;  // as the console window: laid out in its own size from the start
    CreateStatusBar(2, wxST_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
    view = new MyBufferView(this, wxPoint(5, 5), wxSize(width - 10, height - 10));
    view->SetScrollbars(10, 10, 50, 100, 0, 0);
    view->SetName("Tolvo-Read Buffer");
    buildMenus();
    // Every opening of View As shows the views the folder holds then, laid out for their number.
    viewAsShowing = std::make_unique<gui::MenuShowing>(GetMenuBar()->GetMenu(static_cast<size_t>(viewAsMenu)),
                                                       [this] { rebuildViewAs(); });
}

MyBufferFrame::~MyBufferFrame() { viewNames.clear(); }

void MyBufferFrame::buildMenus() {
    auto* file = new wxMenu;
    file->Append(ID_SAVE, "&Save file\tCtrl-S", "Save the buffer contents to file");
    file->Append(ID_LOAD, "&Load file\tCtrl-O", "Load the sample file into buffer");
    file->AppendSeparator();
    file->Append(ID_PAGE_SETUP, "Page Set&up...", "Page setup");
    file->Append(ID_PRINT_SETUP, "Print &Setup...", "Setup printer properties");
    file->Append(ID_PRINT, "&Print...", "Print");
    file->Append(ID_PREVIEW, "Print Pre&view", "Preview");
    file->AppendSeparator();
    file->Append(ID_ABOUT, "&About\tAlt-A", "");
    file->AppendSeparator();
    file->Append(ID_QUIT, "E&xit\tAlt-X", "Quit this program");

    auto* edit = new wxMenu;
    edit->Append(ID_COPY_BINARY, "&Copy binary\tCtrl-C", "Copy Binary to the ScratchPad");
    edit->Append(ID_PASTE_BINARY, "&Paste binary\tCtrl-V", "Paste Binary from ScratchPad to the buffer");
    edit->AppendSeparator();
    edit->Append(ID_COPY_ASCII, "Copy Ascii", "Copy ASCII to the ClipBoard");
    edit->AppendSeparator();
    edit->Append(ID_CLEAR, "&Clear buffer", "");
    edit->AppendSeparator();
    edit->Append(ID_GOTO, "&Go to address\tCtrl-G", "");
    edit->AppendSeparator();
    edit->Append(ID_FIND, "Find\tCtrl-F", "Search for data in buffer");
    edit->Append(ID_FIND_AGAIN, "Find again\tF3", "Repeat last find");
    edit->AppendSeparator();
    edit->Append(ID_SWITCH_BUFFER, "View Write bufffer\tCtrl-T", "Show other buffer in this window");

    auto* views = new wxMenu;
    views->Append(ID_FIRST_VIEW, kViewAsStartItem, "");

    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(edit, "&Edit");
    bar->Append(views, "&View As");
    viewAsMenu = 2;
    SetMenuBar(bar);
}

void MyBufferFrame::MyQuit(wxCommandEvent&) { AppShutDown(); }

void MyBufferFrame::OnAbout(wxCommandEvent&) { MyAppOnAbout(this); }

void MyBufferFrame::OnFileSave(wxCommandEvent&) { view->SaveFile(); }

void MyBufferFrame::OnFileLoad(wxCommandEvent&) { view->LoadFile(); }

void MyBufferFrame::OnViewBuffer(wxCommandEvent&) {
    // The item always names the buffer it switches to.
    if (view->context().kind == WriteBufferView) {
        SetName("Tolvo-Read Buffer");
        view->ViewReadBuffer();
        GetMenuBar()->SetLabel(ID_SWITCH_BUFFER, "View Write Buffer\tCtrl-T");
    } else {
        SetName("Tolvo-Write Buffer");
        view->ViewWriteBuffer();
        GetMenuBar()->SetLabel(ID_SWITCH_BUFFER, "View Read Buffer\tCtrl-T");
    }
}

void MyBufferFrame::OnCopyToClipboard(wxCommandEvent&) { view->DoCopyToClipboard(); }

void MyBufferFrame::OnPasteFromClipboard(wxCommandEvent&) { view->DoPasteFromClipboard(); }

void MyBufferFrame::OnCopyToScratchPad(wxCommandEvent&) { view->DoCopyToScratchPad(); }

void MyBufferFrame::OnPasteFromScratchPad(wxCommandEvent&) { view->DoPasteFromScratchPad(); }

void MyBufferFrame::OnClear(wxCommandEvent&) { view->Clear(); }

void MyBufferFrame::OnGoto(wxCommandEvent&) { view->DoGoto(); }

void MyBufferFrame::OnFind(wxCommandEvent&) { view->DoFind(); }

void MyBufferFrame::OnUpdateFind(wxUpdateUIEvent& event) { event.Enable(true); }

void MyBufferFrame::OnFindAgain(wxCommandEvent&) { view->DoFindAgain(); }

void MyBufferFrame::OnUpdateFindAgain(wxUpdateUIEvent& event) { event.Enable(view->CanFindAgain()); }

bool MyBufferFrame::rebuildViewAs() {
    if (viewScripts.refresh() != gui::ViewScriptsFolder::Refresh::Changed) return false;
    try {
        // The names and labels are made before anything changes: an error leaves the menu and its names as they
        // were.
        ListVar names;
        std::vector<wxString> labels;
        for (const std::string& name : viewScripts.names()) {
            names.push(DataVar(name.c_str()));
            labels.push_back(gui::fileNameWx(gui::escapeMenuText(name)));
        }
        viewNames = names;
        wxMenu* menu = GetMenuBar()->GetMenu(static_cast<size_t>(viewAsMenu));
        const int before = static_cast<int>(menu->GetMenuItemCount());
        for (int id = ID_FIRST_VIEW; id < ID_FIRST_VIEW + before; ++id)
            if (wxMenuItem* item = menu->FindItem(id)) menu->Destroy(item);
        int id = ID_FIRST_VIEW;
        for (const wxString& label : labels) menu->Append(id++, label, "");
        // A menu of no item would pop up as a blank strip: a folder of no view shows the start item's text, in an
        // item that cannot be chosen.
        if (labels.empty()) menu->Append(ID_FIRST_VIEW, kViewAsStartItem, "")->Enable(false);
    } catch (...) {
        viewScripts.forget();  // the next opening reads the folder again
        throw;
    }
    return true;
}

// Runs as any menu of the frame opens, once GTK has laid it out. View As itself was brought up to date as it was
// shown: a change now would not fit the popup.
void MyBufferFrame::OnUpdateShowViews(wxMenuEvent& event) {
    event.Skip();
    if (event.GetMenu() != GetMenuBar()->GetMenu(static_cast<size_t>(viewAsMenu))) rebuildViewAs();
}

void MyBufferFrame::OnShowViews(wxCommandEvent& event) {
    const int k = event.GetId() - ID_FIRST_VIEW;
    if (viewNames.count == 0 || k >= viewNames.count) return;
    const std::string path =
        std::string(dataDir.getstr()) + "views/" + viewNames(static_cast<unsigned>(k)).getstr() + ".view";
    // A script removed since the menu was built is not run.
    if (fileExists(path.c_str())) MyAppDoCommand(path.c_str());
}

void MyBufferFrame::OnIdle(wxIdleEvent& event) { event.Skip(); }

void MyBufferFrame::OnSize(wxSizeEvent& event) { view->OnSize(event); }

// The console window keeps pointers to the viewer for its whole run: a close it did not force (the window
// manager's) is refused; the console's own close, which is forced, ends the viewer.
void MyBufferFrame::OnClose(wxCloseEvent& event) {
    if (event.CanVeto()) {
        event.Veto();
        return;
    }
    Destroy();
}
