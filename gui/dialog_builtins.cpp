// The dialog built-ins of scripts: a number prompt, three message boxes, a table of labelled values and the buffer
// viewer's cursor. They check their arguments here and have the window module show the dialog; with no display,
// or no module, each answers at once and says so on standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "gui/logic/console_logic.h"
#include "gui/window_module.h"
#include "values/longint.h"

namespace {

constexpr int V = PT_SCALAR;
constexpr int L = PT_LIST;

// The text of a scalar argument; VarTypeException "Not a data variable" for a pointer, a list, a hash or an
// argument without value.
std::string scalarText(const Variant& value) {
    DataVar* scalar = value.isPointer() ? nullptr : value.scalar();
    if (scalar == nullptr) throw VarTypeException("Not a data variable");
    return scalar->text ? std::string(scalar->text) : std::string();
}

// The module, ready to show a dialog; otherwise null, after saying on standard error what the built-in answers
// instead.
const WindowModule* dialogsAvailable(const char* what, int answer) {
    const WindowModule* windows = gui::hasDisplay() ? gui::windowModule() : nullptr;
    if (windows != nullptr && windows->startForDialogs()) return windows;
    std::fflush(stdout);
    std::fprintf(stderr, "No window system: %s answers %d\n", what, answer);
    std::fflush(stderr);
    return nullptr;
}

}  // namespace

Variant tolvo_getvalue(Stak* args, int) {
    const std::string prompt = scalarText((*args)[0]);
    const WindowModule* windows = dialogsAvailable("the number prompt", 0);
    std::string typed;
    if (windows == nullptr || !windows->askNumber(prompt, typed)) return Variant(0);
    return Variant(readInt64(typed.c_str()));
}

Variant tolvo_inform(Stak* args, int selector) {
    const std::string text = scalarText((*args)[0]);
    const int fallback = selector == 1 ? 1 : 0;
    const WindowModule* windows = dialogsAvailable("the message box", fallback);
    if (windows == nullptr) return Variant(fallback);
    const bool yes = windows->askChoice(text, selector);
    return Variant(selector == 1 || yes ? 1 : 0);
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
    const WindowModule* windows = dialogsAvailable("the table dialog", 0);
    if (windows != nullptr) windows->showTable(title, text);
    return Variant(0);
}

// Only the windows have a viewer, and the module is loaded while they are up.
Variant tolvo_getbufpos(Stak*, int) {
    const WindowModule* windows = gui::loadedWindowModule();
    return Variant(windows != nullptr ? windows->bufferCursor() : 0);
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
