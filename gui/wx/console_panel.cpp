// The console panel with its two text controls, the entry's key handling and the log's batched output.
#include "gui/wx/console.h"

#include <deque>
#include <string>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/log.h>

#include "gen/display.h"
#include "gui/logic/console_logic.h"
#include "gui/wx/gui.h"
#include "gui/wx/text_bytes.h"
#include "interp/zarn.h"
#include "shell/shell.h"

MyConsoleLog* output = nullptr;
bool grabbing = false;

namespace {

// The command text that Enter's key-down captured and its key-up runs.
std::string theLine;

// Text written to the log but not yet shown.
std::string pending;
// The keys typed into the entry while a script reads them (grabbing), as getch gives them, oldest first.
std::deque<int> grabbedKeys;
constexpr int kEnter = 13;
constexpr int kSmallest = 32;  // pixels: a panel smaller than this is not laid out

// The window library's own messages go into the log, in order with everything else written there.
class ConsoleLogTarget : public wxLog {
protected:
    void DoLogText(const wxString& message) override { gui::appendToLog(gui::fromWx(message) + "\n"); }
};

void logSink(const char* text, std::size_t length) { gui::appendToLog(text, length); }

}  // namespace

namespace gui {

void appendToLog(const char* text, std::size_t length) { pending.append(text, length); }

void appendToLog(const std::string& text) { pending += text; }

void flushLog() {
    if (pending.empty() || output == nullptr) return;
    const wxString text = toWx(pending);
    pending.clear();
    output->AppendText(text);
}

bool takeGrabbedKey(int& key) {
    if (grabbedKeys.empty()) return false;
    key = grabbedKeys.front();
    grabbedKeys.pop_front();
    return true;
}

}  // namespace gui

// ---------------------------------------------------------------- the panel

wxBEGIN_EVENT_TABLE(MyConsolePanel, wxPanel)
    EVT_SIZE(MyConsolePanel::OnSize)
wxEND_EVENT_TABLE()

MyConsolePanel::MyConsolePanel(wxFrame* frame, int x, int y, int w, int h)
    : wxPanel(frame, wxID_ANY, wxPoint(x, y), wxSize(w, h), wxTAB_TRAVERSAL | wxNO_BORDER),
      logFont(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL),
      entryFont(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD) {
    log = new MyConsoleLog(this);
    delete wxLog::SetActiveTarget(new ConsoleLogTarget);
    entry = new MyConsoleCtrl(this, 100);
    entry->SetFont(entryFont);
    log->SetForegroundColour(wxColour(0, 0, 100));
    log->SetBackgroundColour(wxColour(255, 255, 255));
    log->SetFont(logFont);
    output = log;
    setWindowOutput(logSink, gui::flushLog);
}

MyConsolePanel::~MyConsolePanel() {
    // From here on display writes to standard output again.
    setWindowOutput(nullptr, nullptr);
    windowing = false;
    output = nullptr;
    pending.clear();
    grabbedKeys.clear();
    delete wxLog::SetActiveTarget(nullptr);
}

void MyConsolePanel::OnSize(wxSizeEvent& event) {
    const wxSize size = GetClientSize();
    // GTK sizes the panel to a point before the first real layout; its text views cannot be made that small.
    if (size.GetWidth() < kSmallest || size.GetHeight() < kSmallest) {
        event.Skip();
        return;
    }
    const int entryH = gui::entryHeight(size.GetHeight());
    log->SetSize(0, 0, size.GetWidth(), size.GetHeight() - entryH);
    entry->SetSize(0, size.GetHeight() - entryH, size.GetWidth(), entryH);
    event.Skip();
}

void MyConsolePanel::DoCutToClipboard() {
    wxTheClipboard->UsePrimarySelection(false);
    entry->Cut();
}

void MyConsolePanel::DoCopyToClipboard() {
    wxTheClipboard->UsePrimarySelection(false);
    long from = 0, to = 0;
    entry->GetSelection(&from, &to);
    entry->Copy();
    entry->SetInsertionPoint(to);
}

void MyConsolePanel::DoPasteFromClipboard() {
    wxTheClipboard->UsePrimarySelection(false);
    if (!wxTheClipboard->Open()) {
        display("Error opening the clipboard.\n");
        return;
    }
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT)) {
        wxTextDataObject data;
        if (!wxTheClipboard->GetData(data)) {
            display("Error getting data from the clipboard.\n");
        } else {
            long from = 0, to = 0;
            entry->GetSelection(&from, &to);
            if (from != to) entry->Remove(from, to);
            entry->WriteText(data.GetText());
        }
    } else {
        display("Clipboard doesn't support requested format.\n");
    }
    wxTheClipboard->Close();
}

// ---------------------------------------------------------------- the log

wxBEGIN_EVENT_TABLE(MyConsoleLog, wxTextCtrl)
    EVT_KEY_DOWN(MyConsoleLog::OnKeyDown)
    EVT_CHAR(MyConsoleLog::OnChar)
wxEND_EVENT_TABLE()

MyConsoleLog::MyConsoleLog(wxWindow* parent)
    : wxTextCtrl(parent, wxID_ANY, "", wxPoint(0, 0), wxSize(100, 100), wxTE_MULTILINE) {}

void MyConsoleLog::OnKeyDown(wxKeyEvent& event) {
    // The window library gives a key to the focused control before the menus' accelerators.
    if (bossFrame != nullptr && bossFrame->runPaneShortcut(event, true)) return;
    event.Skip();
}

void MyConsoleLog::OnChar(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_TAB && bossFrame != nullptr) {
        bossFrame->panel->entry->SetFocus();
        return;
    }
    event.Skip();
}

// ---------------------------------------------------------------- the entry

wxBEGIN_EVENT_TABLE(MyConsoleCtrl, wxTextCtrl)
    EVT_KEY_DOWN(MyConsoleCtrl::OnKeyDown)
    EVT_KEY_UP(MyConsoleCtrl::OnKeyUp)
    EVT_CHAR(MyConsoleCtrl::OnChar)
    EVT_TEXT(wxID_ANY, MyConsoleCtrl::OnText)
    EVT_MOUSE_EVENTS(MyConsoleCtrl::OnMouseEvent)
    EVT_MOUSE_CAPTURE_LOST(MyConsoleCtrl::OnCaptureLost)
wxEND_EVENT_TABLE()

MyConsoleCtrl::MyConsoleCtrl(wxWindow* parent, wxWindowID id)
    : wxTextCtrl(parent, id, "", wxPoint(0, 100), wxSize(100, 50), wxTE_MULTILINE) {}

void MyConsoleCtrl::releaseCapture() {
    if (hasCapture && HasCapture()) ReleaseMouse();
    hasCapture = false;
}

namespace {

bool isEnterKey(const wxKeyEvent& event) {
    return event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
}

// Takes a character typed while a script reads keys, as getch gives it: Enter 13, any other character its byte
// (a character beyond one byte '?', as every text from the window), read as a signed byte as from standard input.
// False for ESC (its release breaks the script) and for a key that types no character: those are not taken.
bool grabCharacter(const wxKeyEvent& event) {
    if (isEnterKey(event)) {
        grabbedKeys.push_back(kEnter);
        return true;
    }
    const wxChar c = event.GetUnicodeKey();
    if (c == WXK_NONE || c == WXK_ESCAPE) return false;
    const std::string bytes = gui::fromWx(wxString(c));
    if (bytes.empty()) return false;
    grabbedKeys.push_back(static_cast<signed char>(bytes[0]));
    return true;
}

}  // namespace

void MyConsoleCtrl::OnKeyDown(wxKeyEvent& event) {
    if (!grabbing && bossFrame != nullptr && bossFrame->runPaneShortcut(event, false)) return;
    // Every other key goes on to the control and from there to the menu accelerators.
    event.Skip();
    if (grabbing) return;
    switch (event.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: {
            if (event.ControlDown()) break;
            theLine.clear();
            // A line typed while another runs is not run (the Enter still gives its line break).
            if (bossFrame != nullptr && bossFrame->isRunning()) break;
            long from = 0, to = 0;
            GetSelection(&from, &to);
            const gui::EnterAction action = gui::enterAction(gui::fromWx(GetValue()), GetInsertionPoint(), from, to);
            SetInsertionPoint(action.caret);
            if (action.selectBreak) SetSelection(action.breakFrom, action.breakTo);
            gui::appendToLog(" > " + action.line + "\n");
            theLine = gui::commandOfLine(action.line);
            break;
        }
        case WXK_F1: {
            const long position = GetInsertionPoint();
            long column = 0, line = 0;
            PositionToXY(position, &column, &line);
            display("Current position: %ld\nCurrent line, column: (%ld, %ld)\nNumber of lines: %ld\n"
                    "Current line length: %ld\nTotal text length: %u (%ld)",
                    position, line, column, static_cast<long>(GetNumberOfLines()),
                    static_cast<long>(GetLineLength(line)), static_cast<unsigned>(GetValue().length()),
                    static_cast<long>(GetLastPosition()));
            break;
        }
        case WXK_F3:
            SetInsertionPoint(10);
            break;
        case WXK_F4:
            if (!hasCapture) {
                CaptureMouse();
                hasCapture = true;
            } else {
                releaseCapture();
            }
            break;
        case WXK_F5:
            WriteText("\n");
            break;
        case WXK_F6:
            SetValue("F6 was just pressed.");
            break;
        case WXK_F7:
            ShowPosition(10);
            break;
        default:
            break;
    }
}

void MyConsoleCtrl::OnKeyUp(wxKeyEvent& event) {
    // Passed on, so that the application's key handler sees ESC as well.
    event.Skip();
    if (grabbing) return;
    if (isEnterKey(event) && bossFrame != nullptr) {
        const std::string line = theLine;
        theLine.clear();
        if (!line.empty()) bossFrame->runLineFromEvent(line);
        gui::flushLog();
        if (bossFrame != nullptr) wxTheApp->SetTopWindow(bossFrame);
    }
    theLine.clear();
}

void MyConsoleCtrl::OnChar(wxKeyEvent& event) {
    // A character that a script reads is the script's: the entry's text stays as it is.
    if (grabbing && grabCharacter(event)) return;
    if (event.GetKeyCode() == WXK_TAB && bossFrame != nullptr) {
        bossFrame->panel->log->SetFocus();
        return;
    }
    event.Skip();
}

void MyConsoleCtrl::OnText(wxCommandEvent&) {}

void MyConsoleCtrl::OnMouseEvent(wxMouseEvent& event) { event.Skip(); }

void MyConsoleCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) { hasCapture = false; }
