// Files written in place: opened without being emptied, and emptied only once there is something to write.
#include "values/fileaccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* openFileInPlace(const char* path) {
    if (path == nullptr || *path == '\0') return nullptr;
    const int fd = openWaitingForPeer(path, O_WRONLY | O_CREAT | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // A "w" mode given to fdopen does not truncate.
    FILE* f = ::fdopen(fd, "wb");
    if (f == nullptr) ::close(fd);
    return f;
}

bool emptyRegularFile(FILE* f) {
    if (f == nullptr) return false;
    const int fd = ::fileno(f);
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) return true;
    return std::fflush(f) == 0 && ::ftruncate(fd, 0) == 0 && std::fseek(f, 0, SEEK_SET) == 0;
}
