// The window module: the console window, the buffer viewer and the dialogs over wxWidgets, built as a module
// (libtolvo_windows.so) beside the executable and loaded only when a window or a dialog is shown. A run without
// windows then loads none of the window libraries. This header uses no window library: the executable's side
// (the loader and the dialog built-ins) and the module share it.
#pragma once

#include <string>

#include "shell/shell.h"

// What the module gives the program, through its one exported object.
struct WindowModule {
    // Window mode: the operations of WindowSystem (start is called only when a display is named).
    bool (*start)(const char* programName);
    void (*openWindows)();
    void (*run)();
    void (*yield)();
    void (*finish)();
    // True when dialogs can be shown: the windows are up, or the window library started now for a -e or -f run.
    bool (*startForDialogs)();
    // The number prompt over the console window: true with the text typed, false when it was cancelled.
    bool (*askNumber)(const std::string& prompt, std::string& typed);
    // The message box of okdlg (kind 1: OK), yesnodlg (2: Yes, No) or okcnxdlg (3: OK, Cancel): true for Yes or OK.
    bool (*askChoice)(const std::string& text, int kind);
    // The table dialog of showdialog, with its text already laid out; returns once it is closed.
    void (*showTable)(const std::string& title, const std::string& text);
    // The buffer viewer's cursor; 0 without a viewer.
    long (*bufferCursor)();
    // Window mode: the operation readKey of WindowSystem.
    bool (*readKey)(int& key);
};

// The module's one export, defined by the module and found by name when it is loaded.
extern "C" const WindowModule tolvoWindowModule;
constexpr const char* kWindowModuleEntry = "tolvoWindowModule";
// The module's file name, in the directory of the executable.
constexpr const char* kWindowModuleFile = "libtolvo_windows.so";

// The window system of the program: it loads the module when window mode starts with a display, and forwards.
extern const WindowSystem windowsOnDemand;

namespace gui {
// True when the environment names a display (X or Wayland); without one the module is never loaded.
bool hasDisplay();
// The module, loaded on the first call from the executable's own directory (never from a search path, the working
// directory or the environment). Null when it cannot be loaded: the first failure says why in one line on
// standard error, and the program goes on as with no display.
const WindowModule* windowModule();
// The module when it is already loaded, else null; loads nothing.
const WindowModule* loadedWindowModule();
}  // namespace gui

// ---------------------------------------------------------------- the dialog built-ins

// The dialog functions showdialog, inputnumber, getnumberdlg, okdlg, yesnodlg, okcnxdlg and getbufcursor,
// registered when the program is not in console mode. They read their arguments without the module and load it
// only to show a dialog.
extern Function guifuncs[];

Variant tolvo_getvalue(Stak* args, int selector);   // inputnumber(prompt): the number typed; 0 when cancelled
Variant tolvo_inform(Stak* args, int selector);     // okdlg 1, yesnodlg 2, okcnxdlg 3: 1 for Yes or OK, else 0
Variant tolvo_dialogs(Stak* args, int selector);    // showdialog(title, list): 0 once the dialog is closed
Variant tolvo_getbufpos(Stak* args, int selector);  // getbufcursor(): the viewer's cursor; 0 with no viewer
