// The console window: the frame with its menus and command routine, the panel with the output log above the
// command entry, and the log's batched output.
//
// Where the code is: console_frame.cpp builds the frame and its menus, runs lines, the About, Target Device and
// User Cmds commands and the window's events; console_frame_text.cpp has the frame's commands on the text of the
// entry and the log (the panes' shortcuts, clear, save, load, cut, copy, paste); console_frame_print.cpp its print,
// preview and setup commands, over the printout of console_print.cpp; console_panel.cpp the panel, the entry, the
// log and the log's batched output.
#pragma once

#include <string>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "gui/wx/buffer.h"

class MyConsolePanel;

// The command entry. Enter runs the caret's line or the selected lines; every key goes on to the control.
class MyConsoleCtrl : public wxTextCtrl {
public:
    MyConsoleCtrl(wxWindow* parent, wxWindowID id);

    bool hasCapture = false;  // the entry holds the mouse capture (F4)

    // Gives the mouse capture back when the entry holds it.
    void releaseCapture();

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnText(wxCommandEvent& event);
    void OnMouseEvent(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    wxDECLARE_EVENT_TABLE();
};

// The output log: display writes here once the window is up.
class MyConsoleLog : public wxTextCtrl {
public:
    explicit MyConsoleLog(wxWindow* parent);

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    wxDECLARE_EVENT_TABLE();
};

class MyConsolePanel : public wxPanel {
public:
    MyConsolePanel(wxFrame* frame, int x, int y, int w, int h);
    ~MyConsolePanel() override;

    MyConsoleCtrl* entry;
    MyConsoleLog* log;
    wxFont logFont;
    wxFont entryFont;

    void DoCutToClipboard();
    void DoCopyToClipboard();
    void DoPasteFromClipboard();

private:
    void OnSize(wxSizeEvent& event);
    wxDECLARE_EVENT_TABLE();
};

class MyConsoleFrame : public wxFrame {
public:
    MyConsoleFrame(wxFrame* parent, const char* title, int x, int y, int w, int h);
    ~MyConsoleFrame() override;

    wxTextCtrl* textToPrint = nullptr;  // the control the print commands print
    MyConsolePanel* panel;
    MyBufferFrame* bufferFrame;
    int cmdMenuPos = 5;
    int devMenuPos = 4;

    // Runs one line as a user command, a script file or an interactive statement, prints and stores its result
    // and refreshes the buffer viewer. Returns 0. A line is refused while another runs.
    int DoCommand(const char* line);
    // Runs a line for a window event: an exception is reported (an interface error was reported already), never
    // passed on, and a quit statement closes the window.
    void runLineFromEvent(const std::string& line);
    // True while a line runs (the window handles its events meanwhile, in the user-break poll).
    bool isRunning() const { return running; }
    // The keys Ctrl-K and Ctrl-S, which the Console and the Log menu items both show, pressed in the entry (log
    // false) or in the log: the item of that pane runs, clearing or saving the entry or the log. False for any
    // other key, which goes on to the menus' accelerators.
    bool runPaneShortcut(const wxKeyEvent& event, bool log);
    // Brings the User Cmds items in line with the user-command table (none when it holds no hash); true when
    // they changed.
    bool rebuildUserCommands();

private:
    bool running = false;
    bool closePending = false;  // the window was closed while a line ran: it closes when the line has ended

    void buildMenus();
    void MyQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    // The text commands (console_frame_text.cpp): clear, save, load, cut, copy and paste on the entry or the log.
    void OnClearEntries(wxCommandEvent& event);
    void OnFileLoadEntries(wxCommandEvent& event);
    void OnFileSaveEntries(wxCommandEvent& event);
    void OnClearLog(wxCommandEvent& event);
    void OnFileSaveLog(wxCommandEvent& event);
    void OnCutToClipboard(wxCommandEvent& event);
    void OnCopyToClipboard(wxCommandEvent& event);
    void OnPasteFromClipboard(wxCommandEvent& event);
    // Printing (console_frame_print.cpp): print or preview the entry or the log, and the print and page setup
    // dialogs, whose choices are kept in g_printData and g_pageSetupData.
    void OnPrintEntries(wxCommandEvent& event);
    void OnPrintLog(wxCommandEvent& event);
    void OnPrintPreviewEntries(wxCommandEvent& event);
    void OnPrintPreviewLog(wxCommandEvent& event);
    void OnPrint(wxCommandEvent& event);
    void OnPrintPreview(wxCommandEvent& event);
    void OnPageSetup(wxCommandEvent& event);
    void OnPrintSetup(wxCommandEvent& event);
    // The rest (console_frame.cpp).
    void OnShowDevs(wxCommandEvent& event);
    void OnLoadUserCmds(wxCommandEvent& event);
    void OnShowCmds(wxCommandEvent& event);
    void OnUpdateShowCmds(wxMenuEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnQuit(wxCloseEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnIconize(wxIconizeEvent& event);
    wxDECLARE_EVENT_TABLE();
};

// The one console window; set at the end of its construction, null once it is gone.
extern MyConsoleFrame* bossFrame;
// The log control while the window is up, else null.
extern MyConsoleLog* output;
// Set while a script reads keystrokes from the entry: its key handlers then only pass keys on.
extern bool grabbing;

namespace gui {

// display's sink while the window is up: the text is kept and written into the log in batches, in order.
void appendToLog(const char* text, std::size_t length);
void appendToLog(const std::string& text);
// Writes what is kept into the log now.
void flushLog();
// The oldest key typed into the entry while grabbing and not taken yet; false when there is none.
bool takeGrabbedKey(int& key);

}  // namespace gui
