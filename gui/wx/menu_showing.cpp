// The call before a menu pops up: a handler of the GTK menu's "show" signal, which GTK emits as it pops the menu
// up and before it works out the popup's size (the window library's own handlers take "map", which comes after).
#include "gui/wx/menu_showing.h"

#include <glib-object.h>

#include <utility>

#include <wx/app.h>
#include <wx/menu.h>

namespace gui {

MenuShowing::MenuShowing(wxMenu* menu, std::function<void()> showing) : menu_(menu), showing_(std::move(showing)) {
    // GObject calls every handler through a plain function pointer and casts it back to the signal's own type,
    // here void (GtkWidget*, gpointer).
    handler_ = g_signal_connect_data(menu_->m_menu, "show", reinterpret_cast<GCallback>(&MenuShowing::onShow), this,
                                     nullptr, GConnectFlags(0));
}

MenuShowing::~MenuShowing() {
    if (handler_ != 0) g_signal_handler_disconnect(menu_->m_menu, handler_);
}

// A C++ exception must not cross GTK's C frames: what the call throws goes to the application's handler of
// escaped exceptions, as it does from the window library's own handlers, and the menu pops up as it is.
void MenuShowing::onShow(void*, void* self) {
    try {
        static_cast<MenuShowing*>(self)->showing_();
    } catch (...) {
        wxTheApp->OnExceptionInMainLoop();
    }
}

}  // namespace gui
