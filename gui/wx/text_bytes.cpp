// How bytes cross into the window library and back: one character U+0000 to U+00FF for each byte.
#include "gui/wx/text_bytes.h"

namespace gui {

wxString toWx(const std::string& bytes) {
    std::wstring wide(bytes.size(), L'\0');
    for (std::size_t k = 0; k < bytes.size(); ++k) wide[k] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[k]));
    return wxString(wide);
}

wxString toWx(const char* bytes) { return toWx(std::string(bytes ? bytes : "")); }

std::string fromWx(const wxString& text) {
    const std::wstring wide = text.ToStdWstring();
    std::string bytes(wide.size(), '\0');
    for (std::size_t k = 0; k < wide.size(); ++k)
        bytes[k] = static_cast<unsigned long>(wide[k]) <= 0xFF ? static_cast<char>(wide[k]) : '?';
    return bytes;
}

std::string fileNameBytes(const wxString& name) {
    const wxCharBuffer buffer = name.fn_str();
    return buffer.data() ? std::string(buffer.data()) : fromWx(name);
}

wxString fileNameWx(const std::string& bytes) { return wxString(bytes.c_str(), *wxConvFileName); }

}  // namespace gui
