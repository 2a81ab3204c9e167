// The virtual drive's image file: a read-only descriptor opened close-on-exec and read by position.
#include "platform/vdrive/drive_state.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::vdrive {

ImageFile& ImageFile::operator=(ImageFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool ImageFile::open(const std::string& path) {
    close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

std::int64_t ImageFile::size() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return -1;
    if (S_ISREG(info.st_mode)) return std::int64_t(info.st_size);
    // A block device or similar reports its size by seeking to its end.
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    return end < 0 ? -1 : std::int64_t(end);
}

std::size_t ImageFile::readAt(std::int64_t offset, std::uint8_t* out, std::size_t n) const {
    std::size_t got = 0;
    while (fd_ >= 0 && got < n) {
        const ssize_t r = ::pread(fd_, out + got, n - got, off_t(offset + std::int64_t(got)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += std::size_t(r);
    }
    return got;
}

void ImageFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace platform::vdrive
