// The windowed console: the window system that start-up runs in window mode, and what the dialog built-ins and
// the buffer viewer use of the console window.
#pragma once

#include "shell/shell.h"

class wxWindow;
class wxPrintData;
class wxPageSetupDialogData;
class MyBufferView;

// The window system over wxWidgets; the program entry installs it as the shell's windowSystem.
extern const WindowSystem wxWindowSystem;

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

// ---------------------------------------------------------------- the dialog built-ins

// The dialog functions showdialog, inputnumber, getnumberdlg, okdlg, yesnodlg, okcnxdlg and getbufcursor,
// registered when the program is not in console mode.
extern Function guifuncs[];

Variant tolvo_getvalue(Stak* args, int selector);   // inputnumber(prompt): the number typed; 0 when cancelled
Variant tolvo_inform(Stak* args, int selector);     // okdlg 1, yesnodlg 2, okcnxdlg 3: 1 for Yes or OK, else 0
Variant tolvo_dialogs(Stak* args, int selector);    // showdialog(title, list): 0 once the dialog is closed
Variant tolvo_getbufpos(Stak* args, int selector);  // getbufcursor(): the viewer's cursor; 0 with no viewer

namespace gui {
// True when dialogs can be shown: the window library is running, or was started now for a -e or -f run; false
// when no display can be opened.
bool startForDialogs();
}  // namespace gui
