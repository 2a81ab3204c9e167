// Runs the built tolvo executable for black-box tests and captures what it does.
#include "support/program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <fstream>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

std::string programPath() {
    // The environment variable, when set, wins over the path fixed at build time.
    if (const char* path = std::getenv("TOLVO_EXE_OVERRIDE")) return path;
    return TOLVO_EXE;
}

bool programIsSanitized() {
    // The names of the imported symbols stand near the start of the file.
    std::ifstream exe(programPath(), std::ios::binary);
    // At most the first 1 MiB is read, trimmed to what gcount reports. A file that fails to open
    // gives an empty head and false.
    std::string head(std::size_t{1} << 20, '\0');
    exe.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(exe.gcount()));
    return head.find("__asan_init") != std::string::npos;
}

namespace {

void setUpChild(const std::vector<std::string>& args, const ProgramOptions& options,
                int in, int out, int err) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Closing descriptors 3 to 255 drops the parent's pipe ends that the child inherited. The
    // program then sees end of input when the parent closes its input end, and the parent sees end
    // of output when the program exits.
    for (int fd = 3; fd < 256; ++fd) close(fd);
    // The program starts with SIGPIPE at the system's default, as from a shell, though this process ignores it.
    std::signal(SIGPIPE, SIG_DFL);
    // A value already set in this process is kept.
    if (!std::getenv("TOLVO_DEVICES")) setenv("TOLVO_DEVICES", "virtual", 1);
    // No window opens unless the test asks for one by setting a display.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Unsets run before sets, so a name given in both lists ends up set.
    for (const auto& name : options.unsetEnv) unsetenv(name.c_str());
    for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
    if (options.userId >= 0) {
        const auto id = static_cast<uid_t>(options.userId);
        // Groups are dropped first and the gid is set before the uid, since after setuid a
        // non-root process can no longer change its group. Exit codes 124 to 127 tell which setup
        // step failed.
        if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(124);
    }
    if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(126);
    if (options.addressSpaceLimit != 0) {
        const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    }
    std::string path = programPath();
    std::vector<char*> argv;
    argv.push_back(path.data());
    // execv takes non-const char pointers, so the arguments are copied into strings that live
    // until the exec.
    std::vector<std::string> copies(args);
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& args, const ProgramOptions& options) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) setUpChild(args, options, in[0], out[1], err[1]);
    close(in[0]);
    close(out[1]);
    close(err[1]);

    ProgramRun run;
    size_t written = 0;
    int inFd = in[1];
    // With no input, standard input closes at once and the program sees end of file. Otherwise the
    // pipe is made nonblocking so a full pipe cannot stall the loop.
    if (options.input.empty()) {
        close(inFd);
        inFd = -1;
    } else {
        fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    // Ignoring SIGPIPE makes a write to a program that has exited fail with EPIPE instead of
    // killing the test process.
    std::signal(SIGPIPE, SIG_IGN);
    // The loop ends when both output pipes have closed. Unfinished input does not keep it running.
    int open = 2;
    time_t deadline = time(nullptr) + options.timeoutSeconds;
    bool killed = false;
    while (open > 0) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        // The one-second poll timeout lets the deadline be checked while the program is silent.
        // After SIGKILL the pipes close and the loop ends.
        int ready = poll(fds, inFd >= 0 ? 3 : 2, 1000);
        if (!killed && time(nullptr) > deadline) {
            kill(pid, SIGKILL);
            killed = true;
        }
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[65536];
            ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(chunk, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // End of file or any error other than EINTR closes that stream. Its descriptor
                // becomes -1 so poll skips it afterwards.
                close(fds[i].fd);
                (i == 0 ? out[0] : err[0]) = -1;
                --open;
            }
        }
        if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(inFd, options.input.data() + written, options.input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            // A failed write or a finished input closes standard input.
            if (n < 0 || written == options.input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0) close(inFd);
    int status = 0;
    rusage usage{};
    // wait4 reaps the child and fills its resource usage. ru_maxrss is reported in KiB on Linux.
    wait4(pid, &status, 0, &usage);
    run.peakResidentKib = usage.ru_maxrss;
    // exitCode stays -1 when the process ends by a signal.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

}  // namespace testsupport
