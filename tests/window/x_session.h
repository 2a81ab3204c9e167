// A private X server (Xvfb) with a window manager (openbox) for window tests, and the program running in it,
// driven with xdotool and read back through the clipboard with xclip.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

namespace windowtest {

// The bound of every wait on the windows, in seconds. A wait ends when its condition holds; the bound only ends a
// hang, and is long enough that a machine busy with other builds never reaches it.
constexpr int kPatience = 120;

// Checks the condition until it holds, every 50 ms; false when it still fails after the time-out (it is checked
// once at least).
template <class Condition>
bool waitUntil(int seconds, Condition holds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (holds()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The X tools a window test needs that are not on the PATH, blank-separated; empty when all are there.
std::string missingTools();

class XSession {
public:
    XSession() = default;
    ~XSession();  // stops the window manager and the server by their process ids
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Starts Xvfb on a free display and openbox on it; false (with the reason in error) when either fails.
    bool start(std::string& error);
    const std::string& display() const { return display_; }

    // Runs a shell command with DISPLAY set and returns its standard output; status gets its exit status.
    std::string run(const std::string& command, int* status = nullptr) const;

private:
    pid_t server_ = -1;
    pid_t manager_ = -1;
    std::string display_;
};

// Waits until the active window of the session has the name; its id, or "" after the time-out.
std::string waitForActiveTitle(const XSession& x, const std::string& name, int seconds = kPatience);

// The id of the first visible window whose name matches the pattern (an extended regular expression), waiting
// for it; "" after the time-out.
std::string waitForVisibleWindow(const XSession& x, const std::string& pattern, int seconds = kPatience);

// Brings the window to the front and waits until it is the active one; false after the time-out. The request
// is made again while it has not taken: a window manager may refuse one that comes too early.
bool activateWindow(const XSession& x, const std::string& window, int seconds = kPatience);

// Clicks the first button at a point (the words of `xdotool mousemove`: "--window ID X Y", or "X Y" on the
// screen) and waits until the click has reached the window there; false after the time-out. Keys sent next come
// after the click: a window manager that handles a press itself first (openbox focuses and raises on it) holds
// the pointer frozen until it passes the click on, while keys go straight through and can overtake it.
bool clickAt(const XSession& x, const std::string& point, int seconds = kPatience);

// Whether the window (an X window id) is mapped and viewable.
bool isViewable(const XSession& x, const std::string& window);

// The clipboard's text.
std::string clipboard(const XSession& x);

// Makes sure that the focused text control of the active window holds the text: selects its text with the
// keys, types the text over it and copies it back through the clipboard, again until the copy is the text
// (keys typed before the window's own focus has settled may have gone to another control). The text is left
// selected; false when the control still holds something else after the time-out.
bool typeIntoFocusedEntry(const XSession& x, const std::string& selectKeys, const std::string& text,
                          int seconds = kPatience);

// The program in the X session: started with the given words in a working directory, its standard output and
// error written to files there. Its standard input is /dev/null, or the terminal given (the slave side of a
// pseudo-terminal), which then is also its controlling terminal, as when it is started from a shell.
class WindowProgram {
public:
    WindowProgram(const XSession& x, const std::string& exe, const std::string& workDir,
                  const std::vector<std::pair<std::string, std::string>>& env = {}, int terminal = -1);
    ~WindowProgram();  // kills the program when it is still running
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    // Waits until the console window is mapped and activates it; false after the time-out.
    bool waitForWindow(int seconds = kPatience);
    // The console window's title.
    std::string title() const;
    // Waits until the title starts with the prefix (the window sets it when idle, after the device is chosen);
    // returns the title as last read.
    std::string waitForTitle(const std::string& prefix, int seconds = kPatience) const;
    // Sends keys (xdotool key names) or types text to the focused control, as a user at the keyboard does (the
    // window was activated when it came up, and is again by logText; a menu or a dialog may be open).
    void keys(const std::string& names) const;
    void type(const std::string& text) const;
    // Types a line into the entry and presses Enter.
    void enter(const std::string& line) const;
    // The log's whole text, read after activating the window by selecting it and copying it to the clipboard;
    // the focus returns to the entry's end.
    std::string logText() const;
    // Waits until the log holds the text; returns the log as last read.
    std::string waitForLog(const std::string& text, int seconds = kPatience) const;
    // The clipboard's text.
    std::string clipboard() const;
    // The id of the active window, or "" when none is.
    std::string activeWindow() const;
    // Waits until a dialog is active and viewable: a window that is neither the console window nor the buffer
    // viewer. Its id, or "" after the time-out.
    std::string waitForDialog(int seconds = kPatience) const;
    // Waits until a GTK file dialog is active and viewable; its id, or "" after the time-out.
    std::string waitForFileDialog(int seconds = kPatience) const;
    // Waits until the active window has the name; its id, or "" after the time-out.
    std::string waitForActiveTitle(const std::string& name, int seconds = kPatience) const;
    // Waits until the window is no longer the active one, as a dialog once it has closed (another window or
    // none may then be active); false after the time-out.
    bool waitWhileActive(const std::string& window, int seconds = kPatience) const;
    // Waits until the window is no longer viewable: closed, hidden or destroyed; false after the time-out.
    bool waitUntilClosed(const std::string& window, int seconds = kPatience) const;
    // Waits until the console window is active again; false after the time-out.
    bool waitForConsole(int seconds = kPatience) const;
    // Waits until a menu is open (or, with false, until none is); false after the time-out.
    bool waitForMenu(bool open = true, int seconds = kPatience) const;
    // The text of the focused control, copied through the clipboard; "" when it has none.
    std::string focusedText() const;
    // Makes sure the focused text control holds the text (see typeIntoFocusedEntry).
    bool typeIntoEntry(const std::string& selectKeys, const std::string& text) const {
        return typeIntoFocusedEntry(x_, selectKeys, text);
    }
    // Waits until the clipboard holds the text; returns the clipboard as last read.
    std::string waitForClipboard(const std::string& text, int seconds = kPatience) const;
    // Waits until the clipboard holds something else than the text; the clipboard as last read.
    std::string waitForClipboardChange(const std::string& text, int seconds) const;
    // Waits until the file holds the text; returns the file's content as last read.
    std::string waitForFile(const std::string& path, const std::string& text, int seconds = kPatience) const;
    // Clicks the point of the window that lies the given distances left of and above its lower right corner.
    void clickFromCorner(const std::string& window, int left, int up) const;
    // The console window's id.
    const std::string& window() const { return window_; }
    // Saves a picture of the whole screen.
    void screenshot(const std::string& path) const;

    // Waits for the program to end; its exit code, or -1 after the time-out or a signal.
    int waitForExit(int seconds = kPatience);
    bool running();
    std::string out() const;  // standard output so far
    std::string err() const;  // standard error so far

private:
    const XSession& x_;
    std::string workDir_;
    std::string window_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
    void activate() const;  // waits until the window is active: never while a modal dialog or a menu is open
};

}  // namespace windowtest
