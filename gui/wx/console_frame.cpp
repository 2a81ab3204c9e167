// The console window: construction and menus, the command routine that runs each line, the User Cmds and
// Target Device menus, the title and the window-level events.
#include "gui/wx/console.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <vector>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/icon.h>
#include <wx/menu.h>

#include "devcmds/devcmds.h"
#include "gen/display.h"
#include "gui/logic/console_logic.h"
#include "gui/wx/dialogs.h"
#include "gui/wx/gui.h"
#include "gui/wx/message_box.h"
#include "gui/wx/text_bytes.h"
#include "shell/line_router.h"
#include "shell/shell.h"
#include "values/ascii.h"

#include "gui/wx/wxtolvo.xpm"

MyConsoleFrame* bossFrame = nullptr;
Variant res(0);

namespace {

enum MenuId : int {
    ID_QUIT = 100,
    ID_ABOUT = 101,
    ID_PRINT_SETUP = 102,
    ID_PAGE_SETUP = 103,
    ID_CLEAR_ENTRIES = 109,
    ID_LOAD_ENTRIES = 110,
    ID_SAVE_ENTRIES = 111,
    ID_PRINT_ENTRIES = 112,
    ID_PREVIEW_ENTRIES = 113,
    ID_CLEAR_LOG = 114,
    ID_SAVE_LOG = 115,
    ID_PRINT_LOG = 116,
    ID_PREVIEW_LOG = 117,
    ID_CUT = 200,
    ID_COPY = 201,
    ID_PASTE = 202,
    ID_FIRST_DEVICE = 600,
    ID_LAST_DEVICE = 700,
    ID_LOAD_USER_CMDS = 999,
    ID_FIRST_USER_CMD = 1000,
    ID_LAST_LISTED_USER_CMD = 1900,
    ID_LAST_USER_CMD = 1999,
};

constexpr int kUserCmdParameters = 1;  // list element with the parameter count
constexpr int kUserCmdMinElements = 4;

// The user-command table, or VarTypeException "Not a hash variable." when cmdlist holds no hash.
HashVar& userCommands() {
    HashVar* commands = cmdhash.isPointer() ? nullptr : cmdhash.hash();
    if (commands == nullptr) throw VarTypeException("Not a hash variable.");
    return *commands;
}

// A break request does not outlive the line that it was asked for in, however the line ends.
struct BreakRequestDrop {
    BreakRequestDrop() { HaltApp = false; }
    ~BreakRequestDrop() { HaltApp = false; }
    BreakRequestDrop(const BreakRequestDrop&) = delete;
    BreakRequestDrop& operator=(const BreakRequestDrop&) = delete;
};

ListItem* element(ListVar& list, int index) {
    ListItem* it = list.head;
    for (int k = 0; it != nullptr && k < index; ++k) it = it->next;
    return it;
}

}  // namespace

wxBEGIN_EVENT_TABLE(MyConsoleFrame, wxFrame)
    EVT_MENU(ID_QUIT, MyConsoleFrame::MyQuit)
    EVT_MENU(ID_ABOUT, MyConsoleFrame::OnAbout)
    EVT_MENU(ID_CLEAR_ENTRIES, MyConsoleFrame::OnClearEntries)
    EVT_MENU(ID_LOAD_ENTRIES, MyConsoleFrame::OnFileLoadEntries)
    EVT_MENU(ID_SAVE_ENTRIES, MyConsoleFrame::OnFileSaveEntries)
    EVT_MENU(ID_CLEAR_LOG, MyConsoleFrame::OnClearLog)
    EVT_MENU(ID_SAVE_LOG, MyConsoleFrame::OnFileSaveLog)
    EVT_MENU(ID_CUT, MyConsoleFrame::OnCutToClipboard)
    EVT_MENU(ID_COPY, MyConsoleFrame::OnCopyToClipboard)
    EVT_MENU(ID_PASTE, MyConsoleFrame::OnPasteFromClipboard)
    EVT_MENU(ID_PRINT_SETUP, MyConsoleFrame::OnPrintSetup)
    EVT_MENU(ID_PAGE_SETUP, MyConsoleFrame::OnPageSetup)
    EVT_MENU(ID_PRINT_ENTRIES, MyConsoleFrame::OnPrintEntries)
    EVT_MENU(ID_PREVIEW_ENTRIES, MyConsoleFrame::OnPrintPreviewEntries)
    EVT_MENU(ID_PRINT_LOG, MyConsoleFrame::OnPrintLog)
    EVT_MENU(ID_PREVIEW_LOG, MyConsoleFrame::OnPrintPreviewLog)
    EVT_MENU_RANGE(ID_FIRST_DEVICE, ID_LAST_DEVICE, MyConsoleFrame::OnShowDevs)
    EVT_MENU(ID_LOAD_USER_CMDS, MyConsoleFrame::OnLoadUserCmds)
    EVT_MENU_RANGE(ID_FIRST_USER_CMD, ID_LAST_USER_CMD, MyConsoleFrame::OnShowCmds)
    EVT_MENU_OPEN(MyConsoleFrame::OnUpdateShowCmds)
    EVT_IDLE(MyConsoleFrame::OnIdle)
    EVT_CLOSE(MyConsoleFrame::OnQuit)
    EVT_SET_FOCUS(MyConsoleFrame::OnSetFocus)
    EVT_KILL_FOCUS(MyConsoleFrame::OnKillFocus)
    EVT_ICONIZE(MyConsoleFrame::OnIconize)
wxEND_EVENT_TABLE()

MyConsoleFrame::MyConsoleFrame(wxFrame* parent, const char* title, int x, int y, int w, int h)
    : wxFrame(parent, wxID_ANY, gui::toWx(title), wxPoint(x, y), wxSize(w, h)) {
    // Shown at once rather than after the window manager has told the frame's borders: the window library's
    // deferred first show lays the window out in 2 x 1 pixels, which its menu bar cannot fit, and the window
    // manager then places the window itself instead of at its given position.
    m_deferShow = false;
    SetIcon(wxIcon(wxtolvo_xpm));
    CreateStatusBar(2);
    panel = new MyConsolePanel(this, x, y, w, h);
    buildMenus();
    bufferFrame = new MyBufferFrame(nullptr, "Buffer View", 60, 60, 700, 440);
    bufferFrame->SetMinSize(wxSize(700, 440));
    bufferFrame->Show(true);
    bossFrame = this;
}

MyConsoleFrame::~MyConsoleFrame() {
    if (bossFrame == this) bossFrame = nullptr;
}

void MyConsoleFrame::buildMenus() {
    auto* file = new wxMenu;
    file->Append(ID_ABOUT, "&About\tAlt-A", "");
    file->AppendSeparator();
    file->Append(ID_SAVE_ENTRIES, "&Save console to file\tCtrl-S", "Save the text contents to file");
    file->Append(ID_LOAD_ENTRIES, "&Load console from file\tCtrl-O", "Load the sample file into console");
    file->AppendSeparator();
    file->Append(ID_SAVE_LOG, "&Save log in file\tCtrl-S", "Save the log contents to file");
    file->AppendSeparator();
    file->Append(ID_PAGE_SETUP, "Page Set&up...", "Page setup");
    file->Append(ID_PRINT_SETUP, "Print &Setup...", "Setup printer properties");
    file->AppendSeparator();
    file->Append(ID_QUIT, "E&xit\tAlt-X", "Exit the program");

    auto* console = new wxMenu;
    console->Append(ID_CLEAR_ENTRIES, "&Clear console\tCtrl-K", "Clear the log window contents");
    console->AppendSeparator();
    console->Append(ID_PRINT_ENTRIES, "&Print...", "Print");
    console->Append(ID_PREVIEW_ENTRIES, "Print Pre&view", "Preview");

    auto* log = new wxMenu;
    log->Append(ID_CLEAR_LOG, "&Clear the log\tCtrl-K", "Clear the log window contents");
    log->AppendSeparator();
    log->Append(ID_PRINT_LOG, "&Print...", "Print");
    log->Append(ID_PREVIEW_LOG, "Print Pre&view", "Preview");

    auto* edit = new wxMenu;
    edit->Append(ID_CUT, "&Cut\tCtrl-X", "Cut lines to the clipboard");
    edit->Append(ID_COPY, "&Copy\tCtrl-C", "Copy the lines to the clipboard");
    edit->Append(ID_PASTE, "&Paste\tCtrl-V", "Paste from clipboard to the text control");

    // One item a unit over all adapters, built once: a later bus scan does not change it.
    auto* devices = new wxMenu;
    int id = ID_FIRST_DEVICE;
    for (const HostAdapter& adapter : tap->adapters)
        for (const Unit& unit : adapter.units)
            devices->Append(id++, gui::toWx(gui::deviceLabel(unit.name, unit.description)), "");

    auto* commands = new wxMenu;
    commands->Append(ID_LOAD_USER_CMDS, "Load User Command file", "");
    commands->AppendSeparator();
    commands->Append(ID_FIRST_USER_CMD, "???", "");

    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(console, "&Console");
    bar->Append(log, "&Log");
    bar->Append(edit, "&Edit");
    bar->Append(devices, "&Target Device");
    devMenuPos = 4;
    bar->Append(commands, "&User Cmds");
    cmdMenuPos = 5;
    SetMenuBar(bar);
}

int MyConsoleFrame::DoCommand(const char* text) {
    if (running) return 0;  // the window handles events while a line runs; a second line is not started
    // The flags of a running line are cleared however the line ends. A break asked for while the line ran is
    // dropped with them: a line that ended without polling for it again leaves nothing for the next line.
    SavedValue<bool> busy(running, true);
    SavedValue<bool> script(scripting, false);
    const BreakRequestDrop dropped;
    // An ESC of the windows pressed and released while this line runs breaks it, whatever became of an earlier
    // press whose release the program never saw.
    gui::settleEscape();
    mode = kInteractive;
    const RoutedLine line = routeLine(text ? text : "", kWindowLineRules, *pInterp, cmdhash.hash());
    if (line.kind == LineKind::UserCommand) {
        res = exeCmdList(DataVar(line.word.c_str()), DataVar(line.text.c_str()));
    } else if (line.kind == LineKind::Script) {
        // The whole line names the script, which therefore gets no arguments: ARGV holds its name alone, as for
        // a script line without words at the terminal console, and nothing of an earlier run's arguments.
        pInterp->args = {DataVar(trim(text ? text : "").c_str())};
        scripting = true;
        res = Variant(pInterp->interpret(line.script, SI_SCRIPT));
    } else {
        res = pInterp->evaluate(DataVar(line.text.c_str()), true);
    }
    pr(res);
    lastResult = res;
    rebuildUserCommands();
    if (bufferFrame != nullptr) bufferFrame->view->Update();
    // The frame passes its focus to the entry, where the next line is typed.
    panel->entry->SetFocus();
    return 0;
}

void MyConsoleFrame::runLineFromEvent(const std::string& line) {
    if (running) {
        wxBell();
        return;
    }
    try {
        DoCommand(line.c_str());
    } catch (...) {
        reportEscapedException();
    }
    gui::flushLog();
    if (bDone || closePending) AppShutDown();
}

void MyConsoleFrame::MyQuit(wxCommandEvent&) { AppShutDown(); }

void MyConsoleFrame::OnAbout(wxCommandEvent&) { MyAppOnAbout(this); }

void MyConsoleFrame::OnShowDevs(wxCommandEvent& event) {
    if (running) return;
    std::string name;
    wxMenu* menu = GetMenuBar()->GetMenu(static_cast<size_t>(devMenuPos));
    if (!gui::nameFromLabel(gui::fromWx(menu->GetLabel(event.GetId())), name)) return;
    if (tap->SetDevice(name.c_str())) setBlockSizeForUnit();
}

void MyConsoleFrame::OnLoadUserCmds(wxCommandEvent&) {
    if (running) return;
    wxFileDialog dialog(this, "Load user commands from file", "", "", "All files (*.*)|*.*", wxFD_OPEN);
    if (dialog.ShowModal() != wxID_OK) return;
    cmdfile = DataVar(gui::fileNameBytes(dialog.GetPath()).c_str());
    try {
        LoadCommandFile(false);
    } catch (...) {
        reportEscapedException();
    }
    rebuildUserCommands();
    gui::flushLog();
}

bool MyConsoleFrame::rebuildUserCommands() {
    wxMenu* menu = GetMenuBar()->GetMenu(static_cast<size_t>(cmdMenuPos));
    std::vector<std::string> labels;
    std::string failure;
    if (HashVar* commands = cmdhash.isPointer() ? nullptr : cmdhash.hash()) {
        int id = ID_FIRST_USER_CMD;
        for (HashItem* it = commands->head; it != nullptr && id <= ID_LAST_LISTED_USER_CMD; it = it->next, ++id) {
            std::string comment;
            if (ListVar* entry = it->value.list(); entry != nullptr && entry->head != nullptr && entry->head->text)
                comment = entry->head->getstr();
            else if (DataVar* value = it->value.scalar(); value != nullptr && value->text)
                comment = value->getstr();
            labels.push_back(gui::userCommandLabel(it->getstr(), comment));
        }
    }
    // Everything after "Load User Command file" and its separator is replaced, unless it shows the table already
    // (GTK lays a menu out before it tells that it opens: changing an opening menu spoils its layout).
    bool same = menu->GetMenuItemCount() == labels.size() + 2;
    for (std::size_t k = 0; same && k < labels.size(); ++k)
        same = gui::fromWx(menu->FindItemByPosition(k + 2)->GetItemLabel()) == labels[k];
    if (same) return false;
    while (menu->GetMenuItemCount() > 2) menu->Destroy(menu->FindItemByPosition(2));
    int id = ID_FIRST_USER_CMD;
    for (const std::string& label : labels) menu->Append(id++, gui::toWx(label), "");
    return true;
}

void MyConsoleFrame::OnUpdateShowCmds(wxMenuEvent& event) {
    event.Skip();
    try {
        rebuildUserCommands();
        userCommands();
    } catch (...) {
        reportEscapedException();
    }
    gui::flushLog();
}

void MyConsoleFrame::OnShowCmds(wxCommandEvent& event) {
    if (running) return;
    try {
        wxMenu* menu = GetMenuBar()->GetMenu(static_cast<size_t>(cmdMenuPos));
        std::string name;
        if (!gui::nameFromLabel(gui::fromWx(menu->GetLabel(event.GetId())), name)) return;
        HashItem* item = userCommands().Exists(DataVar(name.c_str()));
        ListVar* entry = item != nullptr ? item->value.list() : nullptr;
        if (entry == nullptr || entry->count < kUserCmdMinElements) {
            messageBox("User Command format error", "Message", wxOK | wxCENTRE);
            return;
        }
        const int n = static_cast<int>(std::strtol(element(*entry, kUserCmdParameters)->getstr(), nullptr, 10));
        std::string line = name;
        if (n != 0) {
            UserCmdDlg dialog(this, wxID_ANY, gui::toWx(gui::userCommandPrompt(n)), gui::toWx(name),
                              wxPoint(100, 100), wxSize(250, 200), wxDEFAULT_DIALOG_STYLE);
            wxString text;
            if (dialog.ShowModal() == wxID_OK && dialog.GetVal(&text) == 0)
                line = gui::fromWx(text);
            else
                line.clear();
        }
        runLineFromEvent(line);
    } catch (...) {
        reportEscapedException();
        gui::flushLog();
    }
}

void MyConsoleFrame::OnIdle(wxIdleEvent& event) {
    static int lastDev = -1;
    gui::flushLog();
    const Unit& unit = tap->unit;
    const int number = gui::deviceNumber(unit.ha, unit.target, unit.lun);
    if (number != lastDev) {
        lastDev = number;
        SetTitle(gui::toWx(gui::deviceTitle(unit.name, unit.description)));
    }
    event.Skip();
}

void MyConsoleFrame::OnQuit(wxCloseEvent& event) {
    if (running) {
        // The line's code is still on the stack below this handler: stop it and close once it has ended.
        closePending = true;
        HaltApp = true;
        if (event.CanVeto()) event.Veto();
        return;
    }
    panel->entry->releaseCapture();
    if (bufferFrame != nullptr) {
        bufferFrame->Close(true);
        bufferFrame = nullptr;
    }
    Destroy();
}

void MyConsoleFrame::OnSetFocus(wxFocusEvent& event) {
    if (bufferFrame != nullptr) bufferFrame->Raise();
    Raise();
    event.Skip();
}

void MyConsoleFrame::OnKillFocus(wxFocusEvent& event) { event.Skip(); }

void MyConsoleFrame::OnIconize(wxIconizeEvent& event) {
    if (bufferFrame != nullptr) bufferFrame->Iconize(event.IsIconized());
    event.Skip();
}
