// Asking a window to close as a window manager does: the WM_DELETE_WINDOW message of the WM_PROTOCOLS.
#pragma once

#include <string>

namespace windowtest {

// Sends the close request to the window (a decimal X window id) on the display; false when the display cannot
// be opened or the id is no number.
bool askWindowToClose(const std::string& display, const std::string& window);

}  // namespace windowtest
