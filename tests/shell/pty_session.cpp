// Runs the built program on a pseudo-terminal, as a user at a terminal would: keys in, screen bytes out.
#include "pty_session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/program.h"

namespace shelltest {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero: poll waits without end on a negative timeout, so a deadline passed by 3 ms
// gives 0 and poll returns at once.
int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PtySession::PtySession(const std::vector<std::string>& args, const std::string& workDir,
                       const std::vector<std::string>& env) {
    const std::string path = testsupport::programPath();
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
        // Set before the caller's entries, so that an entry naming TOLVO_DEVICES replaces it.
        setenv("TOLVO_DEVICES", "virtual", 1);
        // putenv keeps the pointer it is handed, so each entry is copied to storage that lives
        // until execv.
        for (const std::string& item : env) putenv(strdup(item.c_str()));
        // A failed chdir exits with 126 and a failed execv with 127, so exitCode tells the two
        // apart.
        if (chdir(workDir.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
}

PtySession::~PtySession() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

void PtySession::send(const std::string& keys) {
    std::size_t done = 0;
    // write may take only part of the bytes or be interrupted; the loop resumes where it stopped,
    // and stops quietly on any other failure.
    while (done < keys.size()) {
        ssize_t n = write(master_, keys.data() + done, keys.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

bool PtySession::readSome(int timeoutMs) {
    pollfd descriptor{master_, POLLIN, 0};
    if (poll(&descriptor, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the program has ended
    // The terminal turns each "\n" into "\r\n"; dropping every '\r' keeps lines ending in "\n"
    // alone.
    for (ssize_t i = 0; i < n; ++i)
        if (buffer[i] != '\r') screen_ += buffer[i];
    return true;
}

bool PtySession::waitFor(const std::string& text, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ended = false;
    for (;;) {
        // Starting at passed_ skips earlier matches: on screen "a ? b ? " a wait for " ? " gives
        // chunk "a ? " and passed_ 4, so the next wait finds the second prompt.
        const std::size_t at = screen_.find(text, passed_);
        if (at != std::string::npos) {
            chunk_ = screen_.substr(passed_, at + text.size() - passed_);
            passed_ = at + text.size();
            return true;
        }
        if (ended || remainingMs(deadline) == 0) return false;
        // The child is checked, without blocking, only when nothing arrived; once it has ended,
        // the rest is drained and the text is searched once more before giving up.
        if (!readSome(remainingMs(deadline)) && !reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) {
            // The program has ended: what it wrote last is all that will come.
            reaped_ = true;
            ended = true;
            while (readSome(0)) {}
        }
    }
}

int PtySession::exitCode(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!reaped_) {
        readSome(50);
        if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
        else if (remainingMs(deadline) == 0) return -1;
    }
    // A child ended by a signal reports -1, the same as a timeout.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

}  // namespace shelltest
