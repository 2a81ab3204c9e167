// Saves of users' files: a new file beside the old one, renamed over it only once it is whole.
#include "values/file_save.h"

#include "values/fileaccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// Symbolic links followed before a save gives up and lets the open report the loop.
constexpr int kMostLinks = 40;
// The longest part of the old name the new file's name repeats, so that it stays within a name's limit.
constexpr std::size_t kNameHead = 180;

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a save to path ends in: each symbolic link replaced by what it names, relative to its own directory.
std::string followLinks(const std::string& path) {
    std::string target = path;
    for (int hops = 0; hops < kMostLinks; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
        std::string named(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        const ssize_t length = ::readlink(target.c_str(), named.data(), named.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= named.size()) return target;
        named.resize(static_cast<std::size_t>(length));
        target = named[0] == '/' ? named : directoryOf(target) + named;
    }
    return target;
}

ssize_t writeSink(void* cookie, const char* bytes, std::size_t size) {
    auto* sink = static_cast<FileSave::Sink*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(sink->fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (sink->error == 0) sink->error = n < 0 ? errno : ENOSPC;
            // Part of the bytes went out: the stream learns how many, and fails on the rest at its next write.
            if (done > 0) return static_cast<ssize_t>(done);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int closeSink(void* cookie) {
    auto* sink = static_cast<FileSave::Sink*>(cookie);
    if (sink->fd < 0) return 0;
    const int result = ::close(sink->fd);
    sink->fd = -1;
    if (result != 0 && sink->error == 0) sink->error = errno;
    return result;
}

// A stream over the sink's descriptor whose writes record the reason of their first failure.
std::FILE* streamOver(FileSave::Sink& sink) {
    cookie_io_functions_t functions{};
    functions.write = writeSink;
    functions.close = closeSink;
    return ::fopencookie(&sink, "w", functions);
}

// A new file in the directory of target, opened for writing; -1 with errno set when the directory takes none.
int createBeside(const std::string& target, std::string& created) {
    static std::atomic<unsigned> serial{0};
    const std::string dir = directoryOf(target);
    const std::string name = target.substr(dir.size()).substr(0, kNameHead);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate =
            dir + "." + name + ".save" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1));
        // The mode is the default one of a new file (the process's umask applies); an old file's bits come later.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            created = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

FileSave::FileSave(const std::string& path, Mode mode) : target_(followLinks(path)) {
    const int fd = mode == Mode::Append ? openInPlace(O_APPEND) : openToReplace();
    if (fd < 0) {
        if (error_ == 0) error_ = errno;
        return;
    }
    sink_.fd = fd;
    file_ = streamOver(sink_);
    if (file_ == nullptr) {
        error_ = errno != 0 ? errno : ENOMEM;
        ::close(fd);
        sink_.fd = -1;
        abandon();
    }
}

int FileSave::openInPlace(int flags) {
    return openWaitingForPeer(target_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | flags);
}

int FileSave::openToReplace() {
    struct stat old {};
    if (::lstat(target_.c_str(), &old) != 0) {
        // A name that leads through a link loop, or through something that is no directory, cannot be written.
        if (errno != ENOENT) return -1;
        const int fd = createBeside(target_, temporary_);
        // A full file system, or a full quota, takes no new file and no rewritten one either. Any other refusal
        // is met by the open the name would get without a new file, which says why or makes the file.
        if (fd >= 0 || errno == ENOSPC || errno == EDQUOT) return fd;
        return openInPlace(O_TRUNC);
    }
    // Still a link after as many as are followed: a loop, which an open refuses.
    if (S_ISLNK(old.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    // A device, a FIFO or a directory is opened as it is: only a regular file has contents to keep.
    if (!S_ISREG(old.st_mode)) return openInPlace(O_TRUNC);
    // A file that the user cannot write is not replaced either: the save fails as the plain open fails.
    const int inPlace = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (inPlace < 0) return -1;
    // The new file replaces the old one only where the result is the same as writing in place: no other name of
    // the file that would keep the old bytes, the same owner and group, and a directory that lets the name go.
    int fd = old.st_nlink == 1 && !renameRefused(old) ? createBeside(target_, temporary_) : -1;
    if (fd < 0 && (errno == ENOSPC || errno == EDQUOT)) {
        error_ = errno;
        ::close(inPlace);
        return -1;
    }
    // The owner first: a change of owner clears the set-user and set-group bits that the mode then restores.
    if (fd >= 0 && (::fchown(fd, old.st_uid, old.st_gid) != 0 || ::fchmod(fd, old.st_mode & 07777) != 0)) {
        ::close(fd);
        dropTemporary();
        fd = -1;
    }
    if (fd >= 0) {
        ::close(inPlace);
        return fd;
    }
    if (::ftruncate(inPlace, 0) != 0) {
        error_ = errno;
        ::close(inPlace);
        return -1;
    }
    return inPlace;
}

bool FileSave::renameRefused(const struct stat& old) const {
    // A sticky directory lets only the owner of a name, or of the directory, replace it.
    struct stat dir {};
    const std::string name = directoryOf(target_);
    if (::stat(name.empty() ? "." : name.c_str(), &dir) != 0 || (dir.st_mode & S_ISVTX) == 0) return false;
    const uid_t user = ::geteuid();
    return user != 0 && old.st_uid != user && dir.st_uid != user;
}

void FileSave::dropTemporary() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

FileSave::~FileSave() { abandon(); }

void FileSave::abandon() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    dropTemporary();
}

bool FileSave::copyInPlace() {
    const int from = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    const int to = from < 0 ? -1 : ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    bool copied = to >= 0;
    char block[65536];
    while (copied) {
        const ssize_t got = ::read(from, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        Sink sink{to, 0};
        copied = writeSink(&sink, block, static_cast<std::size_t>(got)) == got;
        if (!copied) errno = sink.error;
    }
    if (!copied) error_ = errno != 0 ? errno : EIO;
    if (to >= 0 && ::close(to) != 0 && copied) {
        error_ = errno;
        copied = false;
    }
    if (from >= 0) ::close(from);
    dropTemporary();
    return copied;
}

bool FileSave::commit() {
    if (file_ == nullptr) {
        if (error_ == 0) error_ = EBADF;
        return false;
    }
    bool written = std::fflush(file_) == 0 && !std::ferror(file_);
    // The bytes of a new file reach the disc before its name replaces the old one, so a crash leaves one of the two.
    if (written && !temporary_.empty() && ::fsync(sink_.fd) != 0 && errno != EINVAL && errno != EROFS) {
        sink_.error = errno;
        written = false;
    }
    std::FILE* file = file_;
    file_ = nullptr;
    written = std::fclose(file) == 0 && written;
    if (!written) {
        error_ = sink_.error != 0 ? sink_.error : EIO;
        abandon();
        return false;
    }
    if (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        // A directory that refuses the rename (a sticky one, or one whose mode changed meanwhile) still lets the
        // file be written in place, as it would have been without the new file.
        if (errno == EPERM || errno == EACCES || errno == EBUSY) return copyInPlace();
        error_ = errno;
        abandon();
        return false;
    }
    temporary_.clear();
    return true;
}

std::string FileSave::reason() const {
    const int error = error_ != 0 ? error_ : sink_.error;
    return error != 0 ? std::strerror(error) : std::string();
}

bool saveFile(const std::string& path, const std::string& bytes, std::string* reason, bool append) {
    FileSave save(path, append ? FileSave::Mode::Append : FileSave::Mode::Replace);
    bool done = save && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), save.file()) == bytes.size());
    done = save.commit() && done;
    if (!done && reason != nullptr) *reason = save.reason();
    return done;
}
