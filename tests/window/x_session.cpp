// A private X server with a window manager for window tests, and the program running in it.
#include "x_session.h"

#include "menu_popup.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace windowtest {

namespace {

bool onPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    return false;
}

// Stops a child by its process id: SIGTERM, then SIGKILL when it has not ended after a while.
void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int k = 0; k < 50; ++k) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string trimmed(std::string id) {
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
}

std::string activeWindowOf(const XSession& x) { return trimmed(x.run("xdotool getactivewindow 2>/dev/null")); }

// The text of the focused control, copied through the clipboard (select all, copy), or "" when nothing was
// copied in the time. The clipboard holds a mark until the copy has replaced it: a control with nothing to copy
// leaves the mark.
std::string copyFocusedText(const XSession& x, int seconds) {
    const std::string mark = "(the text was not copied yet)";
    x.run("printf '%s' " + quoted(mark) + " | xclip -selection clipboard >/dev/null 2>&1");
    x.run("xdotool key --delay 30 ctrl+a ctrl+c");
    std::string copied;
    return waitUntil(seconds, [&] { return (copied = clipboard(x)) != mark; }) ? copied : "";
}

}  // namespace

std::string missingTools() {
    std::string missing;
    for (const char* tool :
         {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "xclip", "xmessage", "import", "pdfinfo", "pdftotext"})
        if (!onPath(tool)) missing += std::string(missing.empty() ? "" : " ") + tool;
    return missing;
}

XSession::~XSession() {
    stop(manager_);
    stop(server_);
}

bool XSession::start(std::string& error) {
    int fds[2];
    if (pipe(fds) != 0) {
        error = "pipe failed";
        return false;
    }
    server_ = fork();
    if (server_ == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display number once it accepts clients.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        error = "Xvfb did not start";
        return false;
    }
    display_ = ":" + number;
    manager_ = fork();
    if (manager_ == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setenv("DISPLAY", display_.c_str(), 1);
        execlp("openbox", "openbox", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The window manager is ready once it has claimed the root window's supporting-WM property.
    if (waitUntil(kPatience, [&] {
            return run("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
        }))
        return true;
    error = "openbox did not start";
    return false;
}

std::string XSession::run(const std::string& command, int* status) const {
    const std::string full = "DISPLAY=" + display_ + " " + command;
    std::FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) return "";
    std::string out;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    const int result = pclose(pipe);
    if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return out;
}

WindowProgram::WindowProgram(const XSession& x, const std::string& exe, const std::string& workDir,
                             const std::vector<std::pair<std::string, std::string>>& env, int terminal)
    : x_(x), workDir_(workDir) {
    pid_ = fork();
    if (pid_ == 0) {
        if (chdir(workDir.c_str()) != 0) _exit(126);
        if (terminal >= 0 && (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0)) _exit(125);
        int in = terminal >= 0 ? terminal : open("/dev/null", O_RDONLY);
        int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::signal(SIGPIPE, SIG_DFL);  // as from a shell, whatever this process does with it
        setenv("DISPLAY", x.display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus in a private server
        setenv("HOME", workDir.c_str(), 1);
        setenv("XDG_DATA_HOME", workDir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", workDir.c_str(), 1);
        setenv("TOLVO_ASSERT_FATAL", "1", 1);
        if (!std::getenv("TOLVO_DEVICES")) setenv("TOLVO_DEVICES", "virtual", 1);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
}

WindowProgram::~WindowProgram() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool WindowProgram::waitForWindow(int seconds) {
    const bool up = waitUntil(seconds, [&] {
        if (!running()) return true;
        window_ = trimmed(x_.run("xdotool search --onlyvisible --name '^Tolvo Exerciser' 2>/dev/null | head -1"));
        return !window_.empty();
    });
    if (!up || window_.empty()) return false;
    activate();
    return true;
}

void WindowProgram::activate() const { activateWindow(x_, window_); }

std::string WindowProgram::title() const {
    std::string name = x_.run("xdotool getwindowname " + window_);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

std::string WindowProgram::waitForTitle(const std::string& prefix, int seconds) const {
    std::string name;
    waitUntil(seconds, [&] { return (name = title()).rfind(prefix, 0) == 0; });
    return name;
}

void WindowProgram::keys(const std::string& names) const { x_.run("xdotool key --delay 30 " + names); }

void WindowProgram::type(const std::string& text) const { x_.run("xdotool type --delay 15 -- " + quoted(text)); }

void WindowProgram::enter(const std::string& line) const {
    type(line);
    keys("Return");
}

std::string WindowProgram::logText() const {
    activate();
    // A click into the log (above the entry), select all, copy; then back to the end of the entry.
    clickAt(x_, "--window " + window_ + " 300 100");
    // An empty log is read once the copy has had its time.
    const std::string text = copyFocusedText(x_, 10);
    clickAt(x_, "--window " + window_ + " 300 330");
    x_.run("xdotool key ctrl+End");
    return text;
}

std::string WindowProgram::focusedText() const { return copyFocusedText(x_, 10); }

std::string WindowProgram::waitForLog(const std::string& text, int seconds) const {
    std::string log;
    waitUntil(seconds, [&] { return (log = logText()).find(text) != std::string::npos; });
    return log;
}

std::string WindowProgram::activeWindow() const { return activeWindowOf(x_); }

// A closed dialog can stay the active window for the window manager while it is unmapped: the waits for a dialog
// take an active window only once it is viewable.
std::string WindowProgram::waitForDialog(int seconds) const {
    std::string id;
    const bool up = waitUntil(seconds, [&] {
        id = activeWindow();
        if (id.empty() || id == window_) return false;
        const std::string name = x_.run("xdotool getwindowname " + id + " 2>/dev/null");
        return name != "Read Buffer\n" && name != "Write Buffer\n" && isViewable(x_, id);
    });
    return up ? id : "";
}

std::string WindowProgram::waitForFileDialog(int seconds) const {
    std::string id;
    const bool up = waitUntil(seconds, [&] {
        id = activeWindow();
        return !id.empty() &&
               x_.run("xprop -id " + id + " WM_WINDOW_ROLE 2>/dev/null").find("\"GtkFileChooserDialog\"") !=
                   std::string::npos &&
               isViewable(x_, id);
    });
    return up ? id : "";
}

std::string waitForActiveTitle(const XSession& x, const std::string& name, int seconds) {
    std::string id;
    const bool up = waitUntil(seconds, [&] {
        id = activeWindowOf(x);
        return !id.empty() && x.run("xdotool getwindowname " + id + " 2>/dev/null") == name + "\n" &&
               isViewable(x, id);
    });
    return up ? id : "";
}

std::string waitForVisibleWindow(const XSession& x, const std::string& pattern, int seconds) {
    std::string id;
    waitUntil(seconds, [&] {
        id = trimmed(x.run("xdotool search --onlyvisible --name " + quoted(pattern) + " 2>/dev/null | head -1"));
        return !id.empty();
    });
    return id;
}

bool activateWindow(const XSession& x, const std::string& window, int seconds) {
    return waitUntil(seconds, [&] {
        x.run("timeout 20 xdotool windowactivate --sync " + window + " >/dev/null 2>&1");
        return activeWindowOf(x) == window;
    });
}

bool clickAt(const XSession& x, const std::string& point, int seconds) {
    x.run("xdotool mousemove " + point + " click 1 >/dev/null 2>&1");
    // xdotool has ended, so the server has taken the click. While the pointer is grabbed (frozen by the window
    // manager's grab, then the button's own grab until its release) no other grab can take it; once one can,
    // the click has been delivered.
    Display* display = XOpenDisplay(x.display().c_str());
    if (display == nullptr) return false;
    const bool delivered = waitUntil(seconds, [&] {
        if (XGrabPointer(display, DefaultRootWindow(display), False, 0, GrabModeAsync, GrabModeAsync, None, None,
                         CurrentTime) != GrabSuccess)
            return false;
        XUngrabPointer(display, CurrentTime);
        XSync(display, False);
        return true;
    });
    XCloseDisplay(display);
    return delivered;
}

bool isViewable(const XSession& x, const std::string& window) {
    return x.run("xwininfo -id " + window + " 2>/dev/null").find("IsViewable") != std::string::npos;
}

std::string clipboard(const XSession& x) { return x.run("timeout 5 xclip -o -selection clipboard 2>/dev/null"); }

bool typeIntoFocusedEntry(const XSession& x, const std::string& selectKeys, const std::string& text, int seconds) {
    // A copy that comes late is of keys typed the same way: the control holds the text all the same once the
    // keys still on their way have been handled, and they are handled before any key sent after them.
    return waitUntil(seconds, [&] {
        x.run("xdotool key --delay 30 " + selectKeys);
        x.run("xdotool type --delay 15 -- " + quoted(text));
        return copyFocusedText(x, 10) == text;
    });
}

std::string WindowProgram::waitForActiveTitle(const std::string& name, int seconds) const {
    return windowtest::waitForActiveTitle(x_, name, seconds);
}

bool WindowProgram::waitWhileActive(const std::string& window, int seconds) const {
    return waitUntil(seconds, [&] { return activeWindow() != window || !isViewable(x_, window); });
}

bool WindowProgram::waitUntilClosed(const std::string& window, int seconds) const {
    return waitUntil(seconds, [&] { return !isViewable(x_, window); });
}

bool WindowProgram::waitForConsole(int seconds) const {
    return waitUntil(seconds, [&] { return activeWindow() == window_; });
}

bool WindowProgram::waitForMenu(bool open, int seconds) const {
    return waitUntil(seconds, [&] { return menuIsOpen(x_.display()) == open; });
}

std::string WindowProgram::waitForClipboard(const std::string& text, int seconds) const {
    std::string now;
    waitUntil(seconds, [&] { return (now = clipboard()) == text; });
    return now;
}

std::string WindowProgram::waitForClipboardChange(const std::string& text, int seconds) const {
    std::string now;
    waitUntil(seconds, [&] { return (now = clipboard()) != text; });
    return now;
}

std::string WindowProgram::waitForFile(const std::string& path, const std::string& text, int seconds) const {
    std::string now;
    waitUntil(seconds, [&] { return (now = readAll(path)) == text; });
    return now;
}

std::string WindowProgram::clipboard() const { return windowtest::clipboard(x_); }

void WindowProgram::clickFromCorner(const std::string& window, int left, int up) const {
    int width = 0, height = 0;
    if (std::sscanf(x_.run("xdotool getwindowgeometry " + window + " 2>/dev/null | sed -n 's/.*Geometry: *//p'").c_str(),
                    "%dx%d", &width, &height) != 2)
        return;
    clickAt(x_, "--window " + window + " " + std::to_string(width - left) + " " + std::to_string(height - up));
}

void WindowProgram::screenshot(const std::string& path) const { x_.run("import -window root " + quoted(path)); }

bool WindowProgram::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return false;
    }
    return true;
}

int WindowProgram::waitForExit(int seconds) {
    waitUntil(seconds, [&] { return !running(); });
    return running() ? -1 : exitCode_;
}

std::string WindowProgram::out() const { return readAll(workDir_ + "/stdout.txt"); }

std::string WindowProgram::err() const { return readAll(workDir_ + "/stderr.txt"); }

}  // namespace windowtest
