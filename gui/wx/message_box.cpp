// The program's message boxes, over the window library's generic message box.
#include "gui/wx/message_box.h"

#include <wx/msgdlg.h>  // with the generic box
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace {

// The generic box with an optional read-only entry under its text.
class MessageBox : public wxGenericMessageDialog {
public:
    MessageBox(const wxString& text, const wxString& caption, long style, const wxString& copyable)
        : wxGenericMessageDialog(nullptr, text, caption, style), copyable(copyable) {
        // The buttons keep the labels with their keys (Alt-Y, Alt-N) that the system's box gives them.
        if ((style & wxYES_NO) != 0)
            SetYesNoLabels(wxID_YES, wxID_NO);
        else if ((style & wxCANCEL) != 0)
            SetOKCancelLabels(wxID_OK, wxID_CANCEL);
        // The generic box refuses ESC and its close box when it has Yes and No alone: both answer No here, as
        // they answer Cancel in a box that has a Cancel button.
        if ((style & wxYES_NO) != 0 && (style & wxCANCEL) == 0) SetEscapeId(wxID_NO);
    }

protected:
    void AddMessageDialogDetails(wxSizer* sizer) override {
        if (copyable.empty()) return;
        auto* entry = new wxTextCtrl(this, wxID_ANY, copyable, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
        sizer->Add(entry, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM));
    }

private:
    wxString copyable;
};

}  // namespace

int messageBox(const wxString& text, const wxString& caption, long style, const wxString& copyable) {
    MessageBox box(text, caption, style, copyable);
    switch (box.ShowModal()) {
    case wxID_YES: return wxYES;
    case wxID_NO: return wxNO;
    case wxID_OK: return wxOK;
    default: return wxCANCEL;
    }
}
