// The dialogs the scripts' dialog built-ins show (a number prompt, three message boxes, a table of labelled
// values), the buffer viewer's cursor they read, and the About box.
#include <string>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include "gui/wx/buffer_view.h"
#include "gui/wx/console.h"
#include "gui/wx/dialogs.h"
#include "gui/wx/gui.h"
#include "gui/wx/hlink.h"
#include "gui/wx/message_box.h"
#include "gui/wx/text_bytes.h"

namespace {

// The address the About box's link opens.
constexpr const char* kMakerAddress = "https://quendel.example/tolvo/";

}  // namespace

// Each dialog waits for its answer with the log showing everything written before it.

bool gui::askNumber(const std::string& prompt, std::string& typed) {
    gui::flushLog();
    wxTextEntryDialog dialog(callerWindow, gui::toWx(prompt), "User Data Input...", "", wxOK);
    // With no Cancel button the window library would take the close box for OK, and leave ESC alone.
    dialog.SetEscapeId(wxID_CANCEL);
    closeOnEscape(dialog);
    if (dialog.ShowModal() != wxID_OK) return false;
    typed = gui::fromWx(dialog.GetValue());
    return true;
}

bool gui::askChoice(const std::string& text, int kind) {
    gui::flushLog();
    const long buttons = kind == 2 ? wxYES_NO : kind == 3 ? wxOK | wxCANCEL : wxOK;
    const int answer = messageBox(gui::toWx(text), "Message", buttons | wxCENTRE);
    return kind == 2 ? answer == wxYES : answer == wxOK;
}

void gui::showTable(const std::string& title, const std::string& text) {
    gui::flushLog();
    TextOutDlg dialog(callerWindow, gui::toWx(title), gui::toWx(text));
    dialog.ShowModal();
}

long gui::bufferCursor() { return bufferWindow != nullptr ? bufferWindow->context().cursor : 0; }

void MyAppOnAbout(wxWindow* parent) {
    // Busy from before the box is built until it closes. GTK leaves a modal box itself out of the busy cursor,
    // so the box gets it as its own cursor; the link shows its hand over the busy box all the same.
    wxBusyCursor busy;
    auto* box =
        new wxDialog(parent, wxID_ANY, "About Tolvo", wxDefaultPosition, wxSize(400, 240), wxDEFAULT_DIALOG_STYLE);
    new wxStaticText(box, wxID_ANY,
                     gui::toWx(std::string("Tolvo -- Revision: ") + progRev.scalar()->getstr() +
                               "\n\nSCSI/ATAPI device exerciser \nfor Linux, with a built-in virtual drive"),
                     wxPoint(30, 10));
    new HLink(box, wxID_ANY, "Quendel web site", kMakerAddress, wxPoint(50, 110), wxDefaultSize, 0);
    new wxButton(box, wxID_OK, "OK", wxPoint(200, 160));
    growToFit(*box);
    box->SetCursor(*wxHOURGLASS_CURSOR);
    box->ShowModal();
    box->Destroy();
}
