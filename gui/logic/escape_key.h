// Which release of ESC asks for a user break in the windows: only one whose press no dialog took.
#pragma once

namespace gui {

// Follows ESC through its press, its repeats and its release. A press while a modal dialog or box is up belongs
// to that dialog (it may close it on that very press, and the release then comes to the window below); a press
// that no dialog saw belongs to the windows. The release breaks the running line only when it ends a press of the
// windows and comes while no dialog is up and a line runs. Nothing is kept past the release: a press that broke
// nothing leaves nothing behind for a later line.
class EscapeKey {
public:
    // A press of ESC. Until its release, the presses that the keyboard repeats while the key is held are the
    // same press.
    void pressed(bool dialogUp);
    // A modal dialog has returned; escapeHeld tells whether ESC is down now. A press held past the dialog's end
    // was the dialog's, also when the dialog was the toolkit's own and the windows never saw the press. A press
    // of the dialog's that is no longer held has ended, also when its release went to no window of the program.
    void dialogEnded(bool escapeHeld);
    // The key's state, asked when one of the program's windows has become the active one or a line starts. A
    // press whose release went to another program's window (the focus moved while the key was down) is never
    // released here: once the key is up, whatever press is kept has ended, a dialog's or the windows'. Not for the
    // break poll, where a release of the windows may still wait in the queue.
    void settle(bool escapeHeld);
    // The release of ESC: true when it asks for a break of the running line.
    bool released(bool dialogUp, bool lineRunning);

private:
    enum class Press { none, windows, dialog };
    Press press = Press::none;
};

}  // namespace gui
