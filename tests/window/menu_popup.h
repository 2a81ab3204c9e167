// Whether a menu of a window is open: the toolkit shows an open menu in a popup window of its own.
#pragma once

#include <string>

namespace windowtest {

// Whether a drop-down or popup menu is mapped on the display; false when the display cannot be opened.
bool menuIsOpen(const std::string& display);

}  // namespace windowtest
