// How bytes cross into the window library and back.
//
// Script text is bytes, not characters of any encoding. Every byte b crosses into a wxString as the character
// U+00bb and comes back as the same byte, so all 256 byte values round-trip exactly: display text into the log,
// typed lines into the interpreter, menu labels from user commands and unit descriptions, dialog texts and the
// clipboard. A character above U+00FF, which only the user can type or paste, comes back as '?'. The conversion
// of wxString's own default (the C locale's, which turns any byte >= 0x80 into an empty string) is never used for
// script text, and no wxString is ever passed as an argument of display.
//
// File names are the exception: they travel in the file system's own encoding (wxString::fn_str), so a name
// picked in a dialog opens the very file the dialog showed.
#pragma once

#include <string>

#include <wx/string.h>

namespace gui {

wxString toWx(const std::string& bytes);
wxString toWx(const char* bytes);
std::string fromWx(const wxString& text);

// A file name from the window library as the bytes the system calls take, and back.
std::string fileNameBytes(const wxString& name);
wxString fileNameWx(const std::string& bytes);

}  // namespace gui
