// The program's message boxes: the window library's own box under GTK shows no caption when it is the default
// "Message", so these are built by the library's generic box, which shows every caption.
#pragma once

#include <wx/string.h>

// Shows a modal box with the text, the caption, the buttons and icon of style (wxOK, wxYES_NO, wxOK | wxCANCEL,
// wxICON_...) and no parent, centred with wxCENTRE, and returns wxYES, wxNO, wxOK or wxCANCEL as wxMessageBox
// does. The close box and ESC answer Cancel where the box has a Cancel button, No in a box of Yes and No alone and
// OK in a box of OK alone. A copyable text is shown under the text in a read-only entry, whose text can be
// selected and copied.
int messageBox(const wxString& text, const wxString& caption, long style, const wxString& copyable = wxString());
