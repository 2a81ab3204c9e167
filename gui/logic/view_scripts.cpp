// The view scripts of the views folder: the listing by name, and the watch that reads the folder only after its
// entries may have changed.
#include "gui/logic/view_scripts.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "builtins/system_builtins.h"

namespace gui {

namespace {

// Time stamps of file systems go by steps of up to 2 s (FAT), and a coarse clock of a few milliseconds on the
// others: two changes this close together can leave the same stamp.
constexpr time_t kStampResolution = 3;

FolderStamp stampOf(const struct stat& status) {
    FolderStamp stamp;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.modified = status.st_mtim;
    stamp.changed = status.st_ctim;
    return stamp;
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool sameStamp(const FolderStamp& a, const FolderStamp& b) {
    return a.device == b.device && a.inode == b.inode && sameTime(a.modified, b.modified) &&
           sameTime(a.changed, b.changed);
}

// Whether `time` lies more than the stamps' resolution before `readAt` (a time stamp from the future never does).
bool wellBefore(const timespec& time, const timespec& readAt) {
    return time.tv_sec < readAt.tv_sec - kStampResolution;
}

timespec wallClock() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

}  // namespace

bool listViewScripts(const std::string& dir, std::vector<std::string>& names) {
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr) return false;
    std::vector<std::string> found;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) break;
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        if (wildcard_match("*.view", name.c_str(), 1) == 0) continue;
        for (std::size_t at = name.find(".view"); at != std::string::npos; at = name.find(".view", at))
            name.erase(at, 5);
        found.push_back(name);
    }
    // A listing cut short by a read error would drop views that are there.
    const bool complete = errno == 0;
    ::closedir(folder);
    if (complete) names = std::move(found);
    return complete;
}

ViewScriptsFolder::ViewScriptsFolder(std::string dir, std::function<timespec()> now)
    : dir_(std::move(dir)), now_(now ? std::move(now) : wallClock) {}

ViewScriptsFolder::Refresh ViewScriptsFolder::refresh() {
    struct stat status;
    if (::stat(dir_.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        settled_ = false;  // a folder made anew can come back with the stamp of the old one
        return Refresh::Unreadable;
    }
    const FolderStamp stamp = stampOf(status);
    if (read_ && settled_ && sameStamp(stamp, stamp_)) return Refresh::Unchanged;
    // Taken after the stamp: a change that comes between the two has a stamp of its own or is not settled.
    const timespec readAt = now_();
    std::vector<std::string> names;
    ++readings_;
    if (!listViewScripts(dir_, names)) {
        settled_ = false;
        return Refresh::Unreadable;
    }
    stamp_ = stamp;
    settled_ = wellBefore(stamp.modified, readAt) && wellBefore(stamp.changed, readAt);
    const bool changed = !read_ || names != names_;
    read_ = true;
    names_ = std::move(names);
    return changed ? Refresh::Changed : Refresh::Unchanged;
}

}  // namespace gui
