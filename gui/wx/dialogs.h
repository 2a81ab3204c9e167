// The modal dialogs: the number dialog, the user command dialog and the text dialog with its scrolled text pane.
// Each is closed by its close box or ESC with the Cancel result (5101).
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Makes ESC end a modal dialog with the Cancel result (5101) also when it has no Cancel button, for which the
// window library leaves ESC alone. The key's release, which comes to the window below, breaks nothing: the
// application saw the press go to a dialog.
void closeOnEscape(wxDialog& dialog);

// Grows a dialog whose controls, at their given positions and in the size their text needs, reach past its
// client area, so that no text is cut off; never shrinks it and moves no control. Once shown, the dialog keeps
// that outer size also when the window manager's frame turns out other than the window library guessed.
void growToFit(wxDialog& dialog);

// Asks for one number, offered in decimal; decimal digits or "0x" and hexadecimal digits are accepted.
class NumberDlg : public wxDialog {
public:
    NumberDlg(wxWindow* parent, int id, const wxString& title, long value, const wxPoint& pos,
              const wxSize& size, long style);

    // Reads the entry after ShowModal returned OK: 0 with the number's low 32 bits in value; -1, after the input
    // error box, with value unchanged.
    int GetVal(long* value);

    wxTextCtrl* textCtrl;
    wxStaticText* valueText;

private:
    void OnOk(wxCommandEvent& event);
    wxDECLARE_EVENT_TABLE();
};

// Asks for the parameters of a user command: the entry starts with the command name and a blank.
class UserCmdDlg : public wxDialog {
public:
    UserCmdDlg(wxWindow* parent, int id, const wxString& prompt, wxString text, const wxPoint& pos,
               const wxSize& size, long style);

    // The entry's whole text; returns 0.
    int GetVal(wxString* text);

    wxTextCtrl* textCtrl;
    wxStaticText* promptText;

private:
    void OnOk(wxCommandEvent& event);
    wxDECLARE_EVENT_TABLE();
};

// A scrolled pane that draws a text line by line in a fixed-pitch font.
class TextWindow : public wxScrolledWindow {
public:
    TextWindow(wxWindow* parent, wxString text);
    void OnDraw(wxDC& dc) override;

    wxFont font;
    int lineCount = 0;
    bool firstDraw = true;
    wxString text;
};

// Shows a text with an "OK" button and a "Save in File" button that writes the text to a file.
class TextOutDlg : public wxDialog {
public:
    TextOutDlg(wxWindow* parent, wxString title, wxString text);
    ~TextOutDlg() override;

    TextWindow* textWindow;
    wxButton* okButton;
    wxButton* saveButton;

private:
    void OnButton(wxCommandEvent& event);
    wxDECLARE_EVENT_TABLE();
};
