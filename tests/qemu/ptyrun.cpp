// Runs a program on a new pseudo-terminal and types into it on cue, for the guest runs of the real-drive rig.
//
//   ptyrun STEP... -- PROGRAM [ARG...]
//
// Steps, in order, once the program has started:
//   wait=TEXT   read the screen until TEXT appears after the previous wait's match (at most 120 s)
//   send=TEXT   type TEXT; \n, \r, \e (ESC), \\ and \xNN stand for those bytes
//   sleep=MS    pause
// The program's standard input and output are the terminal; its standard error stays ours. Everything it
// writes to the terminal is copied to standard output. The exit code is the program's, 124 when a wait ran out
// or the program did not end within 60 s of the last step, 125 for a usage error.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

std::string screen;  // everything read so far
std::size_t passed = 0;

long nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Reads what the terminal has within the time; false at its end (the program closed it).
bool readSome(int master, int timeoutMs) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) <= 0) return true;
    char bytes[4096];
    const ssize_t n = read(master, bytes, sizeof bytes);
    if (n <= 0) return false;
    screen.append(bytes, static_cast<std::size_t>(n));
    std::fwrite(bytes, 1, static_cast<std::size_t>(n), stdout);
    std::fflush(stdout);
    return true;
}

std::string unescape(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'n') bytes += '\n';
        else if (c == 'r') bytes += '\r';
        else if (c == 'e') bytes += '\033';
        else if (c == 'x' && i + 2 < text.size()) {
            bytes += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else bytes += c;
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    int split = 1;
    while (split < argc && std::strcmp(argv[split], "--") != 0) ++split;
    if (split + 1 >= argc) {
        std::fprintf(stderr, "usage: ptyrun STEP... -- PROGRAM [ARG...]\n");
        return 125;
    }
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("ptyrun: pseudo-terminal");
        return 125;
    }
    const char* slaveName = ptsname(master);
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const int slave = open(slaveName, O_RDWR);
        if (slave < 0) _exit(126);
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        if (slave > 1) close(slave);
        close(master);
        execvp(argv[split + 1], argv + split + 1);
        std::perror("ptyrun: exec");
        _exit(127);
    }
    for (int i = 1; i < split; ++i) {
        const std::string step = argv[i];
        if (step.rfind("wait=", 0) == 0) {
            const std::string text = unescape(step.substr(5));
            const long until = nowMs() + 120000;
            std::size_t at;
            while ((at = screen.find(text, passed)) == std::string::npos) {
                if (nowMs() > until || !readSome(master, 100)) {
                    std::fprintf(stderr, "ptyrun: no \"%s\" on the screen\n", step.c_str() + 5);
                    kill(child, SIGKILL);
                    return 124;
                }
            }
            passed = at + text.size();
        } else if (step.rfind("send=", 0) == 0) {
            const std::string bytes = unescape(step.substr(5));
            if (write(master, bytes.data(), bytes.size()) < 0) std::perror("ptyrun: send");
        } else if (step.rfind("sleep=", 0) == 0) {
            const long until = nowMs() + std::atol(step.c_str() + 6);
            while (nowMs() < until) readSome(master, static_cast<int>(until - nowMs()));
        } else {
            std::fprintf(stderr, "ptyrun: unknown step %s\n", step.c_str());
            kill(child, SIGKILL);
            return 125;
        }
    }
    const long until = nowMs() + 60000;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (nowMs() > until) {
            std::fprintf(stderr, "ptyrun: the program did not end\n");
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return 124;
        }
        readSome(master, 50);
    }
    // What is left on the terminal after the program ended.
    for (int i = 0; i < 20; ++i) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 20) <= 0 || !readSome(master, 0)) break;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
