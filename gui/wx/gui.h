// Inside the window module: what its windows, the dialogs and the buffer viewer share of the console window, and
// the dialogs it shows for the scripts' dialog built-ins.
#pragma once

#include <string>

#include "gui/window_module.h"
#include "shell/shell.h"

class wxWindow;
class wxPrintData;
class wxPageSetupDialogData;
class MyBufferView;

// The console window's command entry, parent of the dialog built-ins' dialogs; null outside window mode.
extern wxWindow* callerWindow;
// The buffer viewer's view; null outside window mode.
extern MyBufferView* bufferWindow;
// The print and page set-up settings of the windows' print commands; created with the windows.
extern wxPrintData* g_printData;
extern wxPageSetupDialogData* g_pageSetupData;

// Closes the console window (and with it the buffer viewer); the event loop then ends. Nothing when it is gone.
void AppShutDown();
// Runs a line as if typed in the console window; the buffer viewer's View As menu uses it.
int MyAppDoCommand(const char* line);
// Shows the About box over the window.
void MyAppOnAbout(wxWindow* parent);

// ---------------------------------------------------------------- the dialogs of the dialog built-ins

namespace gui {
// The operations of the same names of WindowModule.
bool startForDialogs();
bool askNumber(const std::string& prompt, std::string& typed);
bool askChoice(const std::string& text, int kind);
void showTable(const std::string& title, const std::string& text);
long bufferCursor();

// Asks the toolkit whether ESC is down; when it is not, any press of it the windows still hold is forgotten (its
// release went to another program's window). Called as a window of the program becomes the active one and as a
// console-window line starts.
void settleEscape();
}  // namespace gui
