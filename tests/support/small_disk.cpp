// A small tmpfs on a temporary folder, in a mount namespace private to the test process.
#include "support/small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace testsupport {

namespace {

bool writeText(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

// Enters a mount namespace of the process's own, once; "" on success, else why not.
std::string enterPrivateMounts() {
    static const std::string outcome = []() -> std::string {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return std::string("no mount namespace: ") + std::strerror(errno);
            if (!writeText("/proc/self/setgroups", "deny") ||
                !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                return "no user namespace mapping";
        }
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("mounts not private: ") + std::strerror(errno);
        return "";
    }();
    return outcome;
}

}  // namespace

SmallDisk::SmallDisk(const char* size) {
    why_ = enterPrivateMounts();
    if (!why_.empty()) return;
    const std::string options = std::string("size=") + size;
    if (::mount("tolvo-test", path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
        why_ = std::string("tmpfs not mounted: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    if (mounted_) ::umount2(path().c_str(), MNT_DETACH);
}

void SmallDisk::fill() const {
    const int fd = ::open(file(".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::vector<char> block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {}
    // The last pages may take fewer bytes than a block.
    while (::write(fd, block.data(), 1) > 0) {}
    ::close(fd);
}

}  // namespace testsupport
