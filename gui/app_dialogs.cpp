// The dialog built-ins of scripts (a number prompt, three message boxes, a table of labelled values and the
// buffer viewer's cursor) and the About box.
#include <cstdio>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include "gui/buffer_view.h"
#include "gui/console_logic.h"
#include "gui/dialogs.h"
#include "gui/gui.h"
#include "gui/hlink.h"
#include "gui/text_bytes.h"
#include "values/longint.h"

namespace {

constexpr int V = PT_SCALAR;
constexpr int L = PT_LIST;

// The address the About box's link opens.
constexpr const char* kMakerAddress = "https://quendel.example/tolvo/";

// The text of a scalar argument; VarTypeException "Not a data variable" for a pointer, a list, a hash or an
// argument without value.
std::string scalarText(const Variant& value) {
    DataVar* scalar = value.isPointer() ? nullptr : value.scalar();
    if (scalar == nullptr) throw VarTypeException("Not a data variable");
    return scalar->text ? std::string(scalar->text) : std::string();
}

// True when a dialog can be shown; otherwise says on standard error what the built-in answers instead.
bool dialogsAvailable(const char* what, int answer) {
    if (gui::startForDialogs()) return true;
    std::fflush(stdout);
    std::fprintf(stderr, "No window system: %s answers %d\n", what, answer);
    std::fflush(stderr);
    return false;
}

}  // namespace

Variant tolvo_getvalue(Stak* args, int) {
    const std::string prompt = scalarText((*args)[0]);
    if (!dialogsAvailable("the number prompt", 0)) return Variant(0);
    wxTextEntryDialog dialog(callerWindow, gui::toWx(prompt), "User Data Input...", "", wxOK);
    // With no Cancel button the window library would take the close box for OK, and leave ESC alone.
    dialog.SetEscapeId(wxID_CANCEL);
    closeOnEscape(dialog);
    if (dialog.ShowModal() != wxID_OK) return Variant(0);
    return Variant(readInt64(gui::fromWx(dialog.GetValue()).c_str()));
}

Variant tolvo_inform(Stak* args, int selector) {
    const std::string text = scalarText((*args)[0]);
    const int fallback = selector == 1 ? 1 : 0;
    if (!dialogsAvailable("the message box", fallback)) return Variant(fallback);
    const long buttons = selector == 2 ? wxYES_NO : selector == 3 ? wxOK | wxCANCEL : wxOK;
    const int answer = wxMessageBox(gui::toWx(text), "Message", buttons | wxCENTRE);
    passEscapeStillHeld();
    if (selector == 2) return Variant(answer == wxYES ? 1 : 0);
    if (selector == 3) return Variant(answer == wxOK ? 1 : 0);
    return Variant(1);
}

Variant tolvo_dialogs(Stak* args, int) {
    const std::string title = scalarText((*args)[0]);
    const Variant& given = (*args)[1];
    // The list is copied first: the expressions that are evaluated may change the variable it came from.
    Variant list(given.isPointer() ? *given : given);
    ListVar* items = list.isPointer() ? nullptr : list.list();
    if (items == nullptr) throw VarTypeException("Not a list variable");

    std::vector<gui::DialogRow> rows;
    for (ListItem* it = items->head; it != nullptr; it = it->next) {
        gui::DialogRow row;
        row.label = it->text ? std::string(it->text) : std::string();
        it = it->next;
        if (it == nullptr) {
            row.hasValue = false;
            rows.push_back(row);
            break;
        }
        const std::string expression = (it->text ? std::string(it->text) : std::string()) + ";";
        Variant value = pInterp->evaluate(DataVar(expression.c_str()), false);
        row.value = scalarText(value);
        rows.push_back(row);
    }
    const std::string text = gui::dialogTable(rows);
    if (!dialogsAvailable("the table dialog", 0)) return Variant(0);
    TextOutDlg dialog(callerWindow, gui::toWx(title), gui::toWx(text));
    dialog.ShowModal();
    return Variant(0);
}

Variant tolvo_getbufpos(Stak*, int) {
    if (bufferWindow == nullptr) return Variant(0);
    return Variant(bufferWindow->context().cursor);
}

// One row a line: return type, script name, handler, parameter set, selector.
Function guifuncs[] = {
    Function('v', "showdialog", tolvo_dialogs, MPL(2, V, L), 0),
    Function('i', "inputnumber", tolvo_getvalue, MPL(1, V), 0),
    Function('i', "getnumberdlg", tolvo_getvalue, MPL(1, V), 0),
    Function('i', "okdlg", tolvo_inform, MPL(1, V), 1),
    Function('i', "yesnodlg", tolvo_inform, MPL(1, V), 2),
    Function('i', "okcnxdlg", tolvo_inform, MPL(1, V), 3),
    Function('i', "getbufcursor", tolvo_getbufpos, MPL(0), 0),
    Function(),
};

void MyAppOnAbout(wxWindow* parent) {
    wxDialog* box = nullptr;
    {
        // Busy while the box is built; not while it is shown, so that the link's hand cursor shows.
        wxBusyCursor busy;
        box = new wxDialog(parent, wxID_ANY, "About Tolvo", wxDefaultPosition, wxSize(400, 240),
                           wxDEFAULT_DIALOG_STYLE);
        new wxStaticText(box, wxID_ANY,
                         gui::toWx(std::string("Tolvo -- Revision: ") + progRev.scalar()->getstr() +
                                   "\n\nSCSI/ATAPI device exerciser \nfor Linux, with a built-in virtual drive"),
                         wxPoint(30, 10));
        new HLink(box, wxID_ANY, "Quendel web site", kMakerAddress, wxPoint(50, 110), wxDefaultSize, 0);
        new wxButton(box, wxID_OK, "OK", wxPoint(200, 160));
    }
    box->ShowModal();
    box->Destroy();
}
