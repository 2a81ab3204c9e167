// The modal dialogs: the number dialog, the user command dialog and the text dialog with its text pane.
#include "gui/wx/dialogs.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <wx/dc.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "gui/logic/console_logic.h"
#include "gui/wx/text_bytes.h"
#include "values/file_save.h"

void closeOnEscape(wxDialog& dialog) {
    dialog.Bind(wxEVT_CHAR_HOOK, [&dialog](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_ESCAPE || !dialog.IsModal()) {
            event.Skip();
            return;
        }
        dialog.EndModal(wxID_CANCEL);
    });
}

void growToFit(wxDialog& dialog) {
    constexpr int kMargin = 6;  // pixels right of and below the farthest control, as left of the first
    const wxSize given = dialog.GetClientSize();
    wxSize needed = given;
    for (const wxWindow* child : dialog.GetChildren()) {
        const wxSize best = child->GetBestSize();
        const wxSize shown(std::max(best.GetWidth(), child->GetSize().GetWidth()),
                           std::max(best.GetHeight(), child->GetSize().GetHeight()));
        needed.IncTo(wxSize(child->GetPosition().x + shown.GetWidth() + kMargin,
                            child->GetPosition().y + shown.GetHeight() + kMargin));
    }
    if (needed != given) dialog.SetClientSize(needed);

    // The outer size counts a frame that the window library guesses until the window manager has told it: for
    // the first dialog of a run, from the frames of the windows shown before it, which differ from a dialog's.
    // Told once the dialog shows, the library keeps the client size, so the dialog comes out smaller than
    // given. The first time it is smaller it gets its outer size back, once only, so that a window manager that
    // will not give that size cannot start a loop of resizes; after the event, as a size set while the toolkit
    // lays the window out is lost.
    dialog.Bind(wxEVT_SIZE, [&dialog, wanted = dialog.GetSize(), mended = false](wxSizeEvent& event) mutable {
        event.Skip();
        const wxSize now = dialog.GetSize();
        if (mended || !dialog.IsShown() ||
            (now.GetWidth() >= wanted.GetWidth() && now.GetHeight() >= wanted.GetHeight()))
            return;
        mended = true;
        const wxSize size(std::max(now.GetWidth(), wanted.GetWidth()), std::max(now.GetHeight(), wanted.GetHeight()));
        dialog.CallAfter([&dialog, size] { dialog.SetSize(size); });
    });
}

// ---------------------------------------------------------------- the number dialog

wxBEGIN_EVENT_TABLE(NumberDlg, wxDialog)
    EVT_BUTTON(wxID_OK, NumberDlg::OnOk)
wxEND_EVENT_TABLE()

NumberDlg::NumberDlg(wxWindow* parent, int id, const wxString& title, long value, const wxPoint& pos,
                     const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    char shown[64], offered[32];
    std::snprintf(shown, sizeof shown, "0x%lx (%ld)", value, value);
    std::snprintf(offered, sizeof offered, "%ld", value);
    valueText = new wxStaticText(this, wxID_ANY, shown, wxPoint(6, 12));
    textCtrl = new wxTextCtrl(this, wxID_ANY, offered, wxPoint(6, 45));
    new wxButton(this, wxID_OK, "OK", wxPoint(116, size.GetHeight() - 80));
    // Without a Cancel button the window library would take the close box for OK, and leave ESC alone.
    SetEscapeId(wxID_CANCEL);
    closeOnEscape(*this);
    growToFit(*this);
}

int NumberDlg::GetVal(long* value) {
    const std::string text = gui::fromWx(textCtrl->GetValue());
    long number = 0;
    if (!gui::readDialogNumber(text, number)) {
        wxMessageBox(gui::toWx(text) + " is not valid hex!", "Input error", wxOK | wxCENTRE);
        return -1;
    }
    *value = number;
    return 0;
}

void NumberDlg::OnOk(wxCommandEvent& event) { event.Skip(); }

// ---------------------------------------------------------------- the user command dialog

wxBEGIN_EVENT_TABLE(UserCmdDlg, wxDialog)
    EVT_BUTTON(wxID_OK, UserCmdDlg::OnOk)
wxEND_EVENT_TABLE()

UserCmdDlg::UserCmdDlg(wxWindow* parent, int id, const wxString& prompt, wxString text, const wxPoint& pos,
                       const wxSize& size, long style)
    : wxDialog(parent, id, "User Command Dialog", pos, size, style) {
    promptText = new wxStaticText(this, wxID_ANY, prompt, wxPoint(6, 12));
    textCtrl = new wxTextCtrl(this, wxID_ANY, text + " ", wxPoint(6, 45));
    new wxButton(this, wxID_OK, "OK", wxPoint(6, size.GetHeight() - 80));
    new wxButton(this, wxID_CANCEL, "Cancel", wxPoint(116, size.GetHeight() - 80));
    SetEscapeId(wxID_CANCEL);
    growToFit(*this);
    textCtrl->SetFocus();
    textCtrl->SetInsertionPointEnd();
}

int UserCmdDlg::GetVal(wxString* text) {
    *text = textCtrl->GetValue();
    return 0;
}

void UserCmdDlg::OnOk(wxCommandEvent& event) { event.Skip(); }

// ---------------------------------------------------------------- the text pane

TextWindow::TextWindow(wxWindow* parent, wxString shownText)
    : wxScrolledWindow(parent, wxID_ANY, wxPoint(0, 20), wxSize(550, 350), wxVSCROLL | wxHSCROLL),
      font(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL),
      text(shownText) {
    lineCount = gui::paneLineCount(gui::fromWx(text));
    firstDraw = true;
    EnableScrolling(true, true);
    SetBackgroundColour(*wxWHITE);
}

void TextWindow::OnDraw(wxDC& dc) {
    dc.SetFont(font);
    wxCoord width = 0, lineHeight = 0;
    dc.GetTextExtent("0", &width, &lineHeight);
    if (lineHeight <= 0) lineHeight = 1;
    if (firstDraw) {
        SetScrollbars(lineHeight, lineHeight, 100, lineCount + 2, 0, 0);
        firstDraw = false;
    }
    dc.SetTextBackground(*wxWHITE);
    wxCoord y = lineHeight;
    for (const std::string& line : gui::paneLines(gui::fromWx(text))) {
        dc.DrawText(gui::toWx(line), 10, y);
        y += lineHeight;
    }
}

// ---------------------------------------------------------------- the text dialog

wxBEGIN_EVENT_TABLE(TextOutDlg, wxDialog)
    EVT_BUTTON(wxID_ANY, TextOutDlg::OnButton)
wxEND_EVENT_TABLE()

TextOutDlg::TextOutDlg(wxWindow* parent, wxString title, wxString text)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    okButton = new wxButton(this, wxID_ANY, "OK");
    saveButton = new wxButton(this, wxID_ANY, "Save in File");
    textWindow = new TextWindow(this, text);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(textWindow, 0, wxALL, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The row itself is aligned right; a horizontal row takes no horizontal alignment of its items (the window
    // library asserts on it).
    buttons->Add(saveButton, 0, wxALL, 1);
    buttons->Add(okButton, 0, wxALL, 1);
    column->Add(buttons, 1, wxALL | wxALIGN_RIGHT, 1);
    SetAutoLayout(true);
    SetSizer(column);
    column->SetSizeHints(this);
    column->Fit(this);
    SetEscapeId(wxID_CANCEL);
    closeOnEscape(*this);
    okButton->SetFocus();
    okButton->SetDefault();
    // The keyboard order is that of creation: OK, "Save in File", the pane. The window library hands it to the
    // toolkit only at its first idle time, and until then Tab follows the toolkit's own order, which goes by
    // position (the pane first). Keys typed as soon as the dialog shows, before that idle time, would move
    // from OK to the pane; it is handed over now.
    OnInternalIdle();
}

TextOutDlg::~TextOutDlg() {
    delete okButton;
    delete saveButton;
}

void TextOutDlg::OnButton(wxCommandEvent& event) {
    if (event.GetEventObject() == okButton) {
        Close(true);
    } else if (event.GetEventObject() == saveButton) {
        // The filter has no '|' after its pattern: the window library asserts on an empty last field.
        const wxString name = wxFileSelector("Save Dialog Data", ".", "", "txt", "text files (*.txt)|*.txt",
                                             wxFD_SAVE, nullptr);
        if (name.empty()) {
            wxLogStatus("File not saved.");
            return;
        }
        if (!saveFile(gui::fileNameBytes(name), gui::fromWx(textWindow->text))) {
            wxLogStatus("Could not create file. Save canceled.");
            return;
        }
        wxLogStatus("File saved.");
    } else {
        event.Skip();
    }
}
