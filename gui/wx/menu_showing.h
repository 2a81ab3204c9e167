// A call each time a menu is about to pop up, before GTK lays it out. The window library tells of an opening only
// once GTK has sized the menu's popup for the items it had, and a popup keeps that size: items changed then show
// in a popup too small for them (with a scroll arrow) or too large (with a blank strip).
#pragma once

#include <functional>

class wxMenu;

namespace gui {

class MenuShowing {
public:
    // `showing` runs as the menu is shown, each time it pops up; items it changes are laid out with the menu. What
    // it throws is reported in the log. The menu must outlive this object.
    MenuShowing(wxMenu* menu, std::function<void()> showing);
    ~MenuShowing();  // no call after this
    MenuShowing(const MenuShowing&) = delete;
    MenuShowing& operator=(const MenuShowing&) = delete;

private:
    static void onShow(void* widget, void* self);

    wxMenu* menu_;
    std::function<void()> showing_;
    unsigned long handler_ = 0;
};

}  // namespace gui
