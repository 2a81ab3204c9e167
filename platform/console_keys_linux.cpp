// Console keys on a Linux terminal: raw mode, the key poll and the key read.
#include "platform/platform.h"

#include "platform/platform_internal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kEscapeWaitMs = 50;  // how long the rest of an escape sequence may take to arrive
constexpr long kPollIntervalNs = 10'000'000;  // the key poll looks at the terminal at most this often
constexpr int kEscapeByte = 0x1B;   // starts the sequences of the extended keys

// Read by the signal handler: the terminal's own mode, and whether we have
// changed it (raw mode, or one key read or poll outside raw mode).
termios savedMode{};
volatile std::sig_atomic_t modeChanged = 0;

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previousActions[sizeof kRestoringSignals / sizeof kRestoringSignals[0]];
bool handlersInstalled = false;

void restoreTerminal() {
    if (modeChanged) tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    modeChanged = 0;
}

// A signal that ends the process must not leave the terminal raw; one that a
// handler of the program catches is passed on with the terminal as it is.
void onSignal(int signal, siginfo_t* info, void* context) {
    for (std::size_t i = 0; i < sizeof kRestoringSignals / sizeof kRestoringSignals[0]; ++i) {
        if (kRestoringSignals[i] != signal) continue;
        const struct sigaction& previous = previousActions[i];
        if (previous.sa_flags & SA_SIGINFO) {
            previous.sa_sigaction(signal, info, context);
        } else if (previous.sa_handler == SIG_IGN) {
            return;
        } else if (previous.sa_handler == SIG_DFL) {
            restoreTerminal();
            std::signal(signal, SIG_DFL);
            std::raise(signal);
        } else {
            previous.sa_handler(signal);
        }
        return;
    }
}

void installRestorers() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    std::atexit(restoreTerminal);
    for (std::size_t i = 0; i < sizeof kRestoringSignals / sizeof kRestoringSignals[0]; ++i) {
        struct sigaction action {};
        action.sa_sigaction = onSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(kRestoringSignals[i], &action, &previousActions[i]);
    }
}

// A background job that sets its controlling terminal's mode, or reads from
// it, is stopped by the system: only the foreground may. A terminal that is
// not the controlling one has no foreground.
bool inBackground() {
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground >= 0 && foreground != getpgrp();
}

// Takes the terminal out of its own mode, into the given one; false when the
// terminal's mode cannot be read or set, or we have changed it already.
bool changeMode(tcflag_t clearLocal, tcflag_t clearInput) {
    if (modeChanged || inBackground() || tcgetattr(STDIN_FILENO, &savedMode) != 0) return false;
    installRestorers();
    termios mode = savedMode;
    mode.c_lflag &= ~clearLocal;
    mode.c_iflag &= ~clearInput;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) return false;
    modeChanged = 1;
    return true;
}

// Non-canonical, no echo, signals kept: the terminal while one key is read or
// polled outside raw mode. Puts the terminal's mode back when it goes.
class KeyModeScope {
public:
    // Off a terminal there is no mode to change.
    explicit KeyModeScope(bool terminal) : active_(terminal && changeMode(ICANON | ECHO, 0)) {}
    ~KeyModeScope() {
        if (active_) restoreTerminal();
    }
    KeyModeScope(const KeyModeScope&) = delete;
    KeyModeScope& operator=(const KeyModeScope&) = delete;

private:
    bool active_;
};

// Bytes read but not yet decoded, and the second code of an extended key.
std::vector<std::uint8_t> inputBytes;
int pendingCode = -1;
timespec lastPoll{};

bool inputReady(int timeoutMs) {
    pollfd descriptor{STDIN_FILENO, POLLIN, 0};
    int result;
    do {
        result = poll(&descriptor, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

// The next input byte, or -1 at the end of input. With brief set on a
// terminal, -1 also when none arrives within the escape wait.
int readByte(bool terminal, bool brief) {
    if (!terminal) {
        const int c = std::getc(stdin);
        return c == EOF ? -1 : c;
    }
    if (brief && !inputReady(kEscapeWaitMs)) return -1;
    for (;;) {
        unsigned char c = 0;
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got == 1) return c;
        if (got < 0 && errno == EINTR) continue;
        return -1;
    }
}

bool pollDue() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long elapsed = (now.tv_sec - lastPoll.tv_sec) * 1'000'000'000LL + (now.tv_nsec - lastPoll.tv_nsec);
    if (elapsed >= 0 && elapsed < kPollIntervalNs) return false;
    lastPoll = now;
    return true;
}

}  // namespace

bool stdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

void detachFromTerminal() {
    if (!stdinIsTerminal()) return;
    const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (none < 0) return;
    dup2(none, STDIN_FILENO);
    close(none);
    std::clearerr(stdin);
}

// Piped input is read through the C library's buffer, and only piped input is: bytes left there come from a pipe
// or a file and can be read without waiting (glibc's FILE shows its read buffer).
bool bufferedInput() { return stdin->_IO_read_ptr < stdin->_IO_read_end; }

bool keyPending() { return pendingCode >= 0 || !inputBytes.empty() || bufferedInput(); }

bool keyHit() {
    if (pendingCode >= 0 || !inputBytes.empty()) return true;
    if (!pollDue() || !stdinIsTerminal() || inBackground()) return false;
    KeyModeScope mode(true);
    return inputReady(0);
}

int getKey() {
    if (pendingCode >= 0) {
        const int code = pendingCode;
        pendingCode = -1;
        return code;
    }
    // Bytes in the C library's buffer came from piped input: no need to ask the system again, key after key.
    const bool buffered = bufferedInput();
    if (buffered && inputBytes.empty()) {
        // Every byte but ESC is a key of its own, whatever follows it: it is decoded alone.
        const int c = std::getc(stdin);
        if (c == EOF) return -1;
        const auto b = static_cast<std::uint8_t>(c);
        if (c != kEscapeByte) return internal::decodeKeyBytes(&b, 1, true).codes[0];
        inputBytes.push_back(b);
    }
    const bool terminal = !buffered && stdinIsTerminal();
    KeyModeScope mode(terminal);
    for (;;) {
        if (inputBytes.empty()) {
            const int c = readByte(terminal, false);
            if (c < 0) return -1;
            inputBytes.push_back(static_cast<std::uint8_t>(c));
        }
        internal::DecodedKey key = internal::decodeKeyBytes(inputBytes.data(), inputBytes.size(), false);
        while (key.needMore) {
            const int c = readByte(terminal, true);
            if (c < 0) {
                key = internal::decodeKeyBytes(inputBytes.data(), inputBytes.size(), true);
                break;
            }
            inputBytes.push_back(static_cast<std::uint8_t>(c));
            key = internal::decodeKeyBytes(inputBytes.data(), inputBytes.size(), false);
        }
        inputBytes.erase(inputBytes.begin(), inputBytes.begin() + static_cast<std::ptrdiff_t>(key.consumed));
        if (key.count == 0) continue;
        if (key.count == 2) pendingCode = key.codes[1];
        return key.codes[0];
    }
}

void discardTypedKeys() {
    if (!stdinIsTerminal() || inBackground()) return;
    // On a terminal the C library's buffer holds nothing but typed keys.
    __fpurge(stdin);
    tcflush(STDIN_FILENO, TCIFLUSH);
    inputBytes.clear();
    pendingCode = -1;
}

// Ctrl-C, Ctrl-S and Enter reach the line editor as the bytes 3, 19 and 13.
void enterRawMode() {
    if (!bufferedInput() && stdinIsTerminal()) changeMode(ICANON | ECHO | ISIG | IEXTEN, IXON | ICRNL | INLCR | IGNCR);
}

void leaveRawMode() { restoreTerminal(); }

void freeConsole() {}

}  // namespace platform
