// The buffer viewer's view: loading a buffer file into the shown buffer and saving a stretch of it.
#include "gui/wx/buffer_view.h"

#include <cstdint>
#include <string>

#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "gui/logic/buffer_files.h"
#include "gui/wx/dialogs.h"
#include "gui/wx/text_bytes.h"

namespace {

// A report of the buffer files, into the console window's log with the log's time stamp; the text is never a
// format.
void report(const std::string& text) { wxLogStatus("%s", gui::toWx(text)); }

}  // namespace

// Asks for a file to load into the shown buffer; an empty name from the selector, as on cancel,
// loads nothing and returns false after the report.
bool MyBufferView::LoadFile() {
    const wxString name = wxFileSelector("Load File", ".", "", "dat",
                                         "data files (*.dat)|*.dat|hex files (*.hex)|*.hex|binary files (*.bin)|*.bin",
                                         wxFD_OPEN | wxFD_FILE_MUST_EXIST, nullptr);
    if (name.empty()) {
        report("File not loaded.");
        return false;
    }
    // The load goes into the shown buffer from its data pointer, with Extent() as the room there.
    const gui::FileOutcome outcome = gui::loadViewFile(gui::fileNameBytes(name), context().viewBuffer->data, Extent());
    // Redrawn only when the load was done; the outcome's report is logged either way.
    if (outcome.done) Update();
    report(outcome.report);
    return outcome.done;
}

// Asks for a file name and then a length, checks the length against the extent and writes that
// many bytes from the data pointer.
bool MyBufferView::SaveFile() {
    const wxString name = wxFileSelector("Save File", ".", "", "dat",
                                         "binary data files (*.dat)|*.dat|binary files (*.bin)|*.bin|hex data files "
                                         "(*.hex)|*.hex|hex text files (*.txt)|*.txt",
                                         wxFD_SAVE, nullptr);
    if (name.empty()) {
        report("File not saved.");
        return false;
    }
    const std::string path = gui::fileNameBytes(name);
    long length = 0;
    {
        // The length offered is the read buffer's filled length at the last drawing.
        NumberDlg dialog(this, wxID_ANY, "File Size", FilledLength(), wxPoint(100, 100), wxSize(250, 200),
                         wxDEFAULT_DIALOG_STYLE);
        // Cancel, or a text GetVal cannot read as a number, ends the save.
        if (dialog.ShowModal() != wxID_OK || dialog.GetVal(&length) != 0) {
            report("File save canceled.");
            return false;
        }
    }
    const auto length32 = static_cast<std::int32_t>(length);
    // OutOfRange shows an error box before the report, Canceled reports only, and Write goes on to
    // the save.
    switch (gui::checkSaveLength(length32, Extent())) {
        case gui::SaveLength::OutOfRange:
            wxMessageBox(gui::toWx(gui::outOfRangeText(length32)), "Input error", wxOK | wxICON_ERROR, nullptr);
            report("File save canceled.");
            return false;
        case gui::SaveLength::Canceled:
            report("File save canceled.");
            return false;
        case gui::SaveLength::Write:
            break;
    }
    const gui::FileOutcome outcome =
        gui::saveViewFile(path, context().viewBuffer->data, length32, gui::savesAsHexText(path));
    report(outcome.report);
    return outcome.done;
}
