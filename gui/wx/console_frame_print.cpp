// The console window's print, preview, print setup and page setup commands for its entry or log.
#include "gui/wx/console.h"

#include <wx/app.h>
#include <wx/cmndata.h>
#include <wx/msgdlg.h>
#include <wx/printdlg.h>

#include "gui/wx/console_print.h"
#include "gui/wx/gui.h"

void MyConsoleFrame::OnPrintEntries(wxCommandEvent& event) {
    textToPrint = panel->entry;
    OnPrint(event);
}

void MyConsoleFrame::OnPrintLog(wxCommandEvent& event) {
    gui::flushLog();
    textToPrint = panel->log;
    OnPrint(event);
}

void MyConsoleFrame::OnPrintPreviewEntries(wxCommandEvent& event) {
    textToPrint = panel->entry;
    OnPrintPreview(event);
}

void MyConsoleFrame::OnPrintPreviewLog(wxCommandEvent& event) {
    gui::flushLog();
    textToPrint = panel->log;
    OnPrintPreview(event);
}

void MyConsoleFrame::OnPrint(wxCommandEvent&) {
    wxPrintDialogData data(*g_printData);
    data.EnableSelection(true);
    wxPrinter printer(&data);
    ConsolePrintout printout("Console printout", textToPrint);
    if (printer.Print(this, &printout, true)) {
        *g_printData = printer.GetPrintDialogData().GetPrintData();
    } else if (wxPrinter::GetLastError() == wxPRINTER_ERROR) {
        wxMessageBox("There was a problem printing.\nPerhaps your current printer is not set correctly?",
                     "Printing", wxOK);
    } else {
        wxMessageBox("Printing canceled", "Printing", wxOK);
    }
}

namespace {

void focusEntryOnActivation(wxActivateEvent& event) {
    event.Skip();
    if (!event.GetActive() || bossFrame == nullptr) return;
    bossFrame->Unbind(wxEVT_ACTIVATE, focusEntryOnActivation);
    bossFrame->panel->entry->SetFocus();
}

}  // namespace

void MyConsoleFrame::OnPrintPreview(wxCommandEvent&) {
    wxPrintDialogData data(*g_printData);
    auto* preview = new wxPrintPreview(new ConsolePrintout("Console Printout", textToPrint),
                                       new ConsolePrintout("Console Printout", textToPrint), &data);
    if (!preview->IsOk()) {
        delete preview;
        wxMessageBox("There was a problem previewing.\nPerhaps your current printer is not set correctly?",
                     "Previewing", wxOK);
        return;
    }
    auto* frame = new wxPreviewFrame(preview, this, "Print Preview", wxPoint(100, 100), wxSize(600, 650),
                                     wxDEFAULT_FRAME_STYLE);
    frame->Centre(wxBOTH);
    frame->Initialize();
    // Laying out its control bar and page fits the frame to the bar alone on GTK: it gets its size back.
    frame->SetSize(wxSize(600, 650));
    frame->Centre(wxBOTH);
    // The preview disables the console window while it is open, which takes the focus from the entry: once the
    // preview has closed, the entry gets it back when the console window is active again, before it handles a
    // key, as after every other dialog.
    frame->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
        event.Skip();
        if (bossFrame == nullptr) return;
        bossFrame->Bind(wxEVT_ACTIVATE, focusEntryOnActivation);
        wxTheApp->CallAfter([] {
            if (bossFrame != nullptr && bossFrame->IsActive()) bossFrame->panel->entry->SetFocus();
        });
    });
    frame->Show(true);
}

void MyConsoleFrame::OnPageSetup(wxCommandEvent&) {
    *g_pageSetupData = *g_printData;
    wxPageSetupDialog dialog(this, g_pageSetupData);
    dialog.ShowModal();
    *g_printData = dialog.GetPageSetupDialogData().GetPrintData();
    *g_pageSetupData = dialog.GetPageSetupDialogData();
}

void MyConsoleFrame::OnPrintSetup(wxCommandEvent&) {
    wxPrintDialogData data(*g_printData);
    wxPrintDialog dialog(this, &data);
    dialog.ShowModal();
    *g_printData = dialog.GetPrintDialogData().GetPrintData();
}
