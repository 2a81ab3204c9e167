// Whether a menu of a window is open: the toolkit shows an open menu in a popup window of its own.
#pragma once

#include <string>

namespace windowtest {

// Whether a drop-down or popup menu is mapped on the display; false when the display cannot be opened.
bool menuIsOpen(const std::string& display);

// The height in pixels of the open menu's popup window; 0 when no menu is open or the display cannot be opened.
int openMenuHeight(const std::string& display);

}  // namespace windowtest
