// Broken pipes: a write to a pipe or FIFO whose reader has gone is a failed write of that file, not the end of the
// program, unless the pipe is standard output or standard error.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>

#include <poll.h>

namespace platform {
namespace {

// True when the descriptor is a pipe, FIFO or socket whose reading end has gone: a write to it is refused and
// raises SIGPIPE.
bool readerGone(int fd) {
    pollfd entry{fd, 0, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLERR | POLLHUP)) != 0 && (entry.revents & POLLNVAL) == 0;
}

// The system sends SIGPIPE to the thread whose write found no reader. When standard output or standard error has
// lost its reader the write was one of theirs, and the program ends as SIGPIPE's default action ends it, at the
// same write. Otherwise the signal is dropped and the write fails with EPIPE, which its caller reports.
void onBrokenPipe(int) {
    const int savedErrno = errno;
    const bool standardStream = readerGone(1) || readerGone(2);
    errno = savedErrno;
    if (!standardStream) return;
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);  // delivered, with the default action, as this handler returns
}

}  // namespace

void takeBrokenPipesAsWriteErrors() {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) != 0) return;
    // An ignored SIGPIPE stays ignored: every write to a pipe without a reader then fails with EPIPE, standard
    // output's included, as it did before. So does a handler someone else installed.
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = onBrokenPipe;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    (void)::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace platform
