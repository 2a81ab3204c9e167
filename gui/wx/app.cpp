// The window system of window mode: starting wxWidgets, the console window's creation, the event loop, the
// user-break poll's yield and the application's event handlers.
#include "gui/wx/gui.h"

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/cmndata.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/utils.h>

#include "gui/logic/escape_key.h"
#include "gui/wx/console.h"
#include "gui/wx/dialogs.h"
#include "gui/wx/text_bytes.h"
#include "interp/zarn.h"

wxWindow* callerWindow = nullptr;
MyBufferView* bufferWindow = nullptr;
wxPrintData* g_printData = nullptr;
wxPageSetupDialogData* g_pageSetupData = nullptr;

namespace {

constexpr int kEsc = 27;

// ESC from its press to its release, and the modal dialogs and boxes that are up: a press while one is up is
// that dialog's, whatever it does with it.
gui::EscapeKey escapeKey;
int dialogsUp = 0;

// Counts the modal dialogs, the toolkit's own (file, print) among them, from before they show until they have
// returned.
class DialogCount : public wxModalDialogHook {
protected:
    int Enter(wxDialog*) override {
        ++dialogsUp;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {
        --dialogsUp;
        escapeKey.dialogEnded(wxGetKeyState(WXK_ESCAPE));
    }
};
DialogCount dialogCount;

// A line runs in the console window (a typed line, a user command, a view script), or a script runs without it.
bool runInProgress() {
    if (bossFrame != nullptr && bossFrame->isRunning()) return true;
    return pInterp != nullptr && pInterp->currentEngine != nullptr && pInterp->currentEngine->running;
}

// The application object of the window library. Start-up itself is the shell's; this object only carries the
// application-wide handlers.
class MyGuiApp : public wxApp {
public:
    bool OnInit() override { return true; }
    // A C++ exception must not cross the window library's C frames: handlers catch their own, and whatever
    // slips through is reported and the window goes on.
    bool OnExceptionInMainLoop() override {
        try {
            throw;
        } catch (...) {
            reportEscapedException();
        }
        gui::flushLog();
        return true;
    }
    // Every press of ESC is seen here, before any handler: a dialog that closes on the press takes it away from
    // the windows' own handlers. So is every window of the program that becomes the active one: a press whose
    // release went to another program's window while the focus was there has ended once the key is up.
    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_ACTIVATE && static_cast<const wxActivateEvent&>(event).GetActive()) gui::settleEscape();
        if (type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN) {
            const auto& key = static_cast<const wxKeyEvent&>(event);
            // The window library leaves the repeat flag of these events uninitialised under GTK: a held key is told by
            // the release that has not come yet.
            if (key.GetKeyCode() == kEsc) escapeKey.pressed(dialogsUp > 0);
        }
        return Event_Skip;
    }

private:
    void OnKeyUp(wxKeyEvent& event);
    void OnQuit(wxCommandEvent& event);
    void Quit(wxCloseEvent& event);
    wxDECLARE_EVENT_TABLE();
};

wxBEGIN_EVENT_TABLE(MyGuiApp, wxApp)
    EVT_KEY_UP(MyGuiApp::OnKeyUp)
    EVT_MENU(100, MyGuiApp::OnQuit)
    EVT_CLOSE(MyGuiApp::Quit)
wxEND_EVENT_TABLE()

// ESC released in one of the program's windows while a run is in progress asks for a user break, unless a
// dialog took its press or is up now.
void MyGuiApp::OnKeyUp(wxKeyEvent& event) {
    if (event.GetKeyCode() == kEsc && escapeKey.released(dialogsUp > 0, runInProgress())) HaltApp = true;
    event.Skip();
}

void MyGuiApp::OnQuit(wxCommandEvent&) { AppShutDown(); }

void MyGuiApp::Quit(wxCloseEvent&) {}

// wxWidgets keeps its assertions in release builds and shows them in a modal box, which would hang an unattended
// run: they are reported on standard error instead, and end the program when TOLVO_ASSERT_FATAL is set (tests).
void reportAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                     const wxString& message) {
    std::fprintf(stderr, "wxWidgets assertion failed: %s:%d %s: %s %s\n", gui::fromWx(file).c_str(), line,
                 gui::fromWx(function).c_str(), gui::fromWx(condition).c_str(), gui::fromWx(message).c_str());
    std::fflush(stderr);
    if (std::getenv("TOLVO_ASSERT_FATAL") != nullptr) std::abort();
}

char programName[256];

// The program loads the module only when a display is named, so GTK's own complaint about a missing one never
// shows.
bool startWindows(const char* name) {
    wxSetAssertHandler(reportAssertion);
    static bool counting = false;  // the hook stays registered when the library is started again
    if (!counting) dialogCount.Register();
    counting = true;
    std::snprintf(programName, sizeof programName, "%s", name);
    // Only the program name: the script's operands are no options of the window library.
    int argc = 1;
    char* argv[] = {programName, nullptr};
    wxApp::SetInstance(new MyGuiApp);
    // Until a window takes the log, its messages go to standard error: the window library's own report that the
    // display cannot be opened would otherwise be shown in a message box, which needs that display.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    if (!wxEntryStart(argc, argv)) {
        wxEntryCleanup();
        return false;
    }
    // GTK set the locale from the environment; number texts of scripts are read and written in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    if (!wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return false;
    }
    return true;
}

void openWindows() {
    auto* frame = new MyConsoleFrame(nullptr, "Tolvo Exerciser", 150, 150, 660, 420);
    frame->SetSizeHints(500, 400);
    frame->rebuildUserCommands();
    windowing = true;
    g_printData = new wxPrintData;
    g_printData->SetPaperId(wxPAPER_LETTER);
    g_pageSetupData = new wxPageSetupDialogData;
    frame->Show(true);
    wxTheApp->SetTopWindow(frame);
    frame->panel->entry->SetFocus();
    bufferWindow = frame->bufferFrame->view;
    callerWindow = frame->panel->entry;
}

void runWindows() {
    wxTheApp->OnRun();
    wxTheApp->OnExit();
    bufferWindow = nullptr;
    callerWindow = nullptr;
    delete g_printData;
    g_printData = nullptr;
    delete g_pageSetupData;
    g_pageSetupData = nullptr;
    wxEntryCleanup();
}

bool yielding = false;
constexpr int kKeyWaitMs = 10;  // the pause between two looks for a key that getch waits for
constexpr auto kYieldBudget = std::chrono::milliseconds(4);  // the longest a yield handles events

// The log gets the text kept back since the last yield first, so the window shows it with everything else; then
// the window system's pending events are handled for a few milliseconds at most. The text view lays out every new
// line of the log in its idle time, which would otherwise all be done inside the script's run: what is left of
// it goes on at the next yield and once the line has ended. The program has no timer or socket handler that could
// run here.
void yieldToWindows() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (yielding || loop == nullptr) return;
    yielding = true;
    gui::flushLog();
    const auto until = std::chrono::steady_clock::now() + kYieldBudget;
    while (loop->Pending() && std::chrono::steady_clock::now() < until) loop->Dispatch();
    yielding = false;
}

// getch without a handle: the next key typed into the command entry, the window's events handled meanwhile.
// False when a break came first (ESC released, or the window closed), which the break request then ends; -1
// when no event loop runs. A key typed before the break is given, and the break ends the script at its next poll.
bool readEntryKey(int& key) {
    gui::flushLog();
    if (gui::takeGrabbedKey(key)) return true;
    if (yielding || wxEventLoopBase::GetActive() == nullptr) {
        key = -1;
        return true;
    }
    grabbing = true;
    bool taken = false;
    for (;;) {
        yieldToWindows();
        taken = gui::takeGrabbedKey(key);
        if (taken || HaltApp) break;
        wxMilliSleep(kKeyWaitMs);
    }
    grabbing = false;
    if (taken) return true;
    HaltApp = false;
    return false;
}

bool startedForDialogs = false;

// A -e or -f run that showed a dialog shuts the window library down when it ends.
void finishDialogs() {
    if (!startedForDialogs) return;
    startedForDialogs = false;
    wxEntryCleanup();
}

}  // namespace

extern "C" const WindowModule tolvoWindowModule = {startWindows,         openWindows,     runWindows,
                                                   yieldToWindows,       finishDialogs,   gui::startForDialogs,
                                                   gui::askNumber,       gui::askChoice,  gui::showTable,
                                                   gui::bufferCursor,    readEntryKey};

bool gui::startForDialogs() {
    static bool failed = false;  // tried once already: the display did not open
    if (startedForDialogs || windowing) return true;
    if (failed || !startWindows("tolvo")) {
        failed = true;
        return false;
    }
    startedForDialogs = true;
    // No console window to log into: the dialogs' status messages go to standard error.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    return true;
}

void gui::settleEscape() { escapeKey.settle(wxGetKeyState(WXK_ESCAPE)); }

void AppShutDown() {
    if (bossFrame != nullptr) bossFrame->Close(true);
}

int MyAppDoCommand(const char* line) {
    if (bossFrame != nullptr) bossFrame->runLineFromEvent(line ? line : "");
    return 0;
}
