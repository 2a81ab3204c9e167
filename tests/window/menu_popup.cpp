// An open menu is a viewable override-redirect window on the root, typed as a drop-down or popup menu: keys meant
// for its items are sent once it is there, since those that come before its keyboard grab can be lost.
#include "menu_popup.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace windowtest {

namespace {

// The menu's height when the window is an open menu, else 0.
int menuHeight(Display* x, Window window, Atom type, Atom dropDown, Atom popup) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x, window, &attributes)) return 0;
    if (attributes.map_state != IsViewable || !attributes.override_redirect) return 0;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, window, type, 0, 16, False, XA_ATOM, &actual, &format, &count, &after, &data) !=
            Success ||
        data == nullptr)
        return 0;
    bool menu = false;
    const Atom* types = reinterpret_cast<const Atom*>(data);
    for (unsigned long k = 0; k < count && format == 32; ++k) menu = menu || types[k] == dropDown || types[k] == popup;
    XFree(data);
    return menu ? std::max(1, attributes.height) : 0;
}

}  // namespace

int openMenuHeight(const std::string& display) {
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) return 0;
    const Atom type = XInternAtom(x, "_NET_WM_WINDOW_TYPE", False);
    const Atom dropDown = XInternAtom(x, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", False);
    const Atom popup = XInternAtom(x, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int height = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
        for (unsigned int k = 0; k < count && height == 0; ++k)
            height = menuHeight(x, children[k], type, dropDown, popup);
        if (children != nullptr) XFree(children);
    }
    XCloseDisplay(x);
    return height;
}

bool menuIsOpen(const std::string& display) { return openMenuHeight(display) > 0; }

}  // namespace windowtest
