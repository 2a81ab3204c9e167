// Opening a web address with the desktop's handler (xdg-open), run without a shell.
#include "platform/platform.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

const char* const kOpener = "xdg-open";

ssize_t readFully(int fd, void* buffer, std::size_t length) {
    ssize_t got;
    do {
        got = read(fd, buffer, length);
    } while (got < 0 && errno == EINTR);
    return got;
}

}  // namespace

// The opener runs in a grandchild, so that it outlives nothing of ours and
// leaves no zombie; a close-on-exec pipe tells whether its exec succeeded.
bool openLink(const char* address) {
    if (address == nullptr || *address == '\0') return false;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        close(report[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        char* const argv[] = {const_cast<char*>(kOpener), const_cast<char*>(address), nullptr};
        execvp(kOpener, argv);
        const int error = errno;
        [[maybe_unused]] const ssize_t written = write(report[1], &error, sizeof error);
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    const ssize_t got = readFully(report[0], &error, sizeof error);
    close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

}  // namespace platform
