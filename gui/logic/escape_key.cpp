// Which release of ESC asks for a user break in the windows.
#include "gui/logic/escape_key.h"

namespace gui {

void EscapeKey::pressed(bool dialogUp) {
    // A held key repeats wherever the focus went when the dialog that took its press closed: it stays the dialog's.
    if (press != Press::none) return;
    press = dialogUp ? Press::dialog : Press::windows;
}

void EscapeKey::dialogEnded(bool escapeHeld) {
    if (escapeHeld)
        press = Press::dialog;
    else if (press == Press::dialog)
        press = Press::none;
}

void EscapeKey::settle(bool escapeHeld) {
    if (!escapeHeld) press = Press::none;
}

bool EscapeKey::released(bool dialogUp, bool lineRunning) {
    const bool breaks = press == Press::windows && !dialogUp && lineRunning;
    press = Press::none;
    return breaks;
}

}  // namespace gui
