// The console window's commands on the text of its entry and log: the panes' shortcuts, clear, save, load, cut,
// copy and paste.
#include "gui/wx/console.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "gen/display.h"
#include "gui/wx/text_bytes.h"
#include "state/shell_state.h"

namespace {

// The directory part of a path, up to and including its last '\', else its last '/'; false when it has neither.
bool directoryOf(const std::string& path, std::string& dir) {
    // The last backslash wins over any slash, so "a/b\c/d.txt" gives "a/b\"; dir is left untouched
    // when false is returned.
    std::size_t at = path.rfind('\\');
    if (at == std::string::npos) at = path.rfind('/');
    if (at == std::string::npos) return false;
    dir = path.substr(0, at + 1);
    return true;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    // The file is closed even after a short write, and success needs both a complete write and a
    // clean close, since buffered bytes can still fail at close.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

bool readFile(const std::string& path, std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    // Cleared first so that a reused string holds only this file's bytes.
    bytes.clear();
    char chunk[65536];
    // fread returns zero at end of file and on an error alike; ferror then tells the two apart.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Saves a control's text through a file-save dialog and reports the outcome in the log.
void saveControlText(wxWindow* parent, wxTextCtrl* control, std::string& lastDir, const char* filter,
                     const char* success) {
    // The first dialog opens in dataDir, and later ones open in the directory of the last chosen
    // path.
    if (lastDir.empty()) lastDir = dataDir.getstr();
    wxFileDialog dialog(parent, "Save file", gui::fileNameWx(lastDir), "", filter,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    gui::flushLog();
    const std::string path = gui::fileNameBytes(dialog.GetPath());
    struct stat info;
    // The reported size comes from stat after writing, so a write that worked but cannot be
    // stat'ed is reported as a failure.
    if (writeFile(path, gui::fromWx(control->GetValue())) && stat(path.c_str(), &info) == 0)
        display(success, path.c_str(), static_cast<long>(info.st_size));
    else
        display("Could not save file %s", path.c_str());
    // Runs after failures too, so the next dialog reopens where this one pointed; a bare file name
    // keeps the old directory.
    directoryOf(path, lastDir);
}

}  // namespace

bool MyConsoleFrame::runPaneShortcut(const wxKeyEvent& event, bool log) {
    // Only Ctrl alone counts, so Ctrl+Shift+K returns false and the caller lets the key go on.
    if (event.GetModifiers() != wxMOD_CONTROL) return false;
    // The handlers ignore their event, so a default-constructed one is enough.
    wxCommandEvent command;
    switch (event.GetKeyCode()) {
        case 'K':
            log ? OnClearLog(command) : OnClearEntries(command);
            return true;
        case 'S':
            log ? OnFileSaveLog(command) : OnFileSaveEntries(command);
            return true;
        default:
            return false;
    }
}

void MyConsoleFrame::OnClearEntries(wxCommandEvent&) { panel->entry->Clear(); }

void MyConsoleFrame::OnClearLog(wxCommandEvent&) {
    gui::flushLog();
    panel->log->Clear();
}

void MyConsoleFrame::OnFileSaveEntries(wxCommandEvent&) {
    // Each handler keeps its own static directory, so entry saves, log saves and loads each
    // remember their own.
    static std::string lastDir;
    saveControlText(this, panel->entry, lastDir, "Tolvo files (*.zs)|*.zs|Text files (*.txt)|*.txt",
                    "Successfully saved file %s (file size = %ld)\n");
}

void MyConsoleFrame::OnFileSaveLog(wxCommandEvent&) {
    static std::string lastDir;
    // Flushed first so that text still pending for the log ends up in the saved file.
    gui::flushLog();
    saveControlText(this, panel->log, lastDir, "Text files (*.txt)|*.txt",
                    "Successfully saved file %s (file size = %ld)");
}

void MyConsoleFrame::OnFileLoadEntries(wxCommandEvent&) {
    static std::string lastDir;
    if (lastDir.empty()) lastDir = dataDir.getstr();
    wxFileDialog dialog(this, "Load commands from file", gui::fileNameWx(lastDir), "",
                        "Tolvo files (*.zs)|*.zs|Text files (*.txt)|*.txt|All files (*.*)|*.*", wxFD_OPEN);
    if (dialog.ShowModal() != wxID_OK) {
        wxMessageBox(wxString::Format("Full file name: %s\nPath: %s\nName: %s", dialog.GetPath(),
                                      dialog.GetDirectory(), dialog.GetFilename()),
                     "Selected file", wxOK | wxCENTRE);
        return;
    }
    const std::string path = gui::fileNameBytes(dialog.GetPath());
    std::string bytes;
    if (readFile(path, bytes)) {
        // SetValue replaces the whole entry, and a failed read leaves the entry's text as it was.
        panel->entry->SetValue(gui::toWx(bytes));
        display("Successfully loaded %s\n", path.c_str());
    } else {
        display("Could not load %s\n", path.c_str());
    }
    directoryOf(path, lastDir);
}

void MyConsoleFrame::OnCutToClipboard(wxCommandEvent&) { panel->DoCutToClipboard(); }

void MyConsoleFrame::OnCopyToClipboard(wxCommandEvent&) { panel->DoCopyToClipboard(); }

void MyConsoleFrame::OnPasteFromClipboard(wxCommandEvent&) { panel->DoPasteFromClipboard(); }
