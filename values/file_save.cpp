// Saves of users' files: a new file beside the old one, renamed over it only once it is whole.
#include "values/file_save.h"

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
    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    int fd = -1;
    if (mode == Mode::Replace && (!exists || S_ISREG(old.st_mode))) {
        fd = createBeside(target_, temporary_);
        // A full file system, or a full quota, takes no new file and no rewritten one either: the old file stays.
        if (fd < 0 && (errno == ENOSPC || errno == EDQUOT)) {
            error_ = errno;
            return;
        }
        if (fd >= 0 && exists) {
            // The owner first: a change of owner clears the set-user and set-group bits that the mode then restores.
            (void)::fchown(fd, old.st_uid, old.st_gid);
            (void)::fchmod(fd, old.st_mode & 07777);
        }
    }
    if (fd < 0) {
        const int flags = mode == Mode::Append ? O_APPEND : O_TRUNC;
        fd = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
    }
    if (fd < 0) {
        error_ = errno;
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

FileSave::~FileSave() { abandon(); }

void FileSave::abandon() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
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
