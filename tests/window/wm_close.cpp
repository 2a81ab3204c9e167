// The window manager's close request, sent straight to the client window: a window without a close box gets it
// all the same from a window manager that ignores the decoration hints.
#include "wm_close.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace windowtest {

bool askWindowToClose(const std::string& display, const std::string& window) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(window.c_str(), &end, 10);
    if (end == window.c_str()) return false;
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, id, False, NoEventMask, &event);
    XSync(x, False);
    XCloseDisplay(x);
    return true;
}

}  // namespace windowtest
