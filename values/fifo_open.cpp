// Opens that wait for a FIFO's other end without leaving the user's break behind.
#include "values/fileaccess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

bool (*peerWaitHook)() = nullptr;

namespace {

// How long one slice of a wait for a FIFO's other end lasts before the hook is asked again.
constexpr int kPeerWaitSliceMs = 50;

bool isFifo(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// True when the hook asks the wait to stop.
bool waitStopped() { return peerWaitHook != nullptr && peerWaitHook(); }

// Waits on a FIFO opened for reading without blocking until a writer holds it (a read that finds no byte then
// says EAGAIN), sends a byte (kept in *taken) or has come and gone (the hang-up a FIFO reports only once a writer
// came). False when the hook stopped the wait.
bool waitForWriter(int fd, int* taken) {
    bool hungUp = false;
    for (;;) {
        unsigned char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got == 1) {
            *taken = byte;
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || hungUp) return true;  // a writer holds it, or went leaving nothing; the reads tell the rest
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, kPeerWaitSliceMs);
        if (ready > 0) {
            hungUp = (entry.revents & POLLHUP) != 0;
            continue;
        }
        if (waitStopped()) return false;
    }
}

int closeWithError(int fd, int error) {
    ::close(fd);
    errno = error;
    return -1;
}

// openWaitingForPeer, which also waits for the writer of a FIFO opened for reading alone; the first byte that wait
// took, when it took one, is kept in *taken (left alone otherwise).
int openFileWaiting(const char* path, int flags, mode_t mode, int* taken) {
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return -1;
    }
    const bool writeOnly = (flags & O_ACCMODE) == O_WRONLY;
    for (;;) {
        int fd = ::open(path, flags | O_NONBLOCK, mode);
        if (fd < 0 && errno == EINTR) continue;
        if (fd < 0) {
            // A FIFO that no process reads refuses an open for writing that does not wait: the wait is done here,
            // in slices, so that a break can end it and a reader that comes meanwhile is taken.
            const int error = errno;
            struct stat st {};
            if (error != ENXIO || !writeOnly || ::stat(path, &st) != 0 || !S_ISFIFO(st.st_mode)) {
                errno = error;
                return -1;
            }
            ::poll(nullptr, 0, kPeerWaitSliceMs);
            if (waitStopped()) {
                errno = EINTR;
                return -1;
            }
            continue;
        }
        // An open of a FIFO for reading alone does not wait for a writer when it does not block: the wait follows.
        if (taken != nullptr && (flags & O_ACCMODE) == O_RDONLY && isFifo(fd) && !waitForWriter(fd, taken))
            return closeWithError(fd, EINTR);
        if ((flags & O_NONBLOCK) == 0) {
            const int now = ::fcntl(fd, F_GETFL);
            if (now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) return closeWithError(fd, errno);
        }
        return fd;
    }
}

}  // namespace

int openWaitingForPeer(const char* path, int flags, mode_t mode) { return openFileWaiting(path, flags, mode, nullptr); }

FILE* openStreamWaitingForPeer(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    // The run-time library's reading of a mode: its first letter, then '+', 'x' and 'e' among the letters after.
    int flags = 0;
    switch (mode[0]) {
        case 'r': flags = 0; break;
        case 'w': flags = O_CREAT | O_TRUNC; break;
        case 'a': flags = O_CREAT | O_APPEND; break;
        default: errno = EINVAL; return nullptr;
    }
    const char* rest = mode + 1;
    const bool update = std::strchr(rest, '+') != nullptr;
    flags |= update ? O_RDWR : (mode[0] == 'r' ? O_RDONLY : O_WRONLY);
    if (mode[0] != 'r' && std::strchr(rest, 'x') != nullptr) flags |= O_EXCL;
    if (std::strchr(rest, 'e') != nullptr) flags |= O_CLOEXEC;
    int taken = EOF;
    const int fd = openFileWaiting(path, flags | O_NOCTTY, 0666, &taken);
    if (fd < 0) return nullptr;
    // The descriptor is open as the mode asks: the stream takes it with the mode's letter and its '+' alone.
    const std::string streamMode = std::string(1, mode[0]) + (update ? "+" : "");
    FILE* stream = ::fdopen(fd, streamMode.c_str());
    if (stream == nullptr) {
        closeWithError(fd, errno);
        return nullptr;
    }
    if (taken != EOF) std::ungetc(taken, stream);
    return stream;
}
