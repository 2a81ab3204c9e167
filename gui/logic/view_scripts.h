// The buffer viewer's view scripts: the names the views folder lists, and a watch on the folder that reads it
// again only when its entries may have changed.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace gui {

// The names of the view scripts in `dir`: each entry that does not begin with '.' and matches "*.view" with case
// ignored, with every ".view" in it removed (case counts there), in the directory's own order. False, with names
// unchanged, when the directory cannot be opened or read to its end.
bool listViewScripts(const std::string& dir, std::vector<std::string>& names);

// What a folder's entries were last seen as, from the folder's own status: a folder whose stamp is the same has
// had no entry added, removed or renamed since, unless the change came within the file system's time resolution.
struct FolderStamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    timespec modified{};
    timespec changed{};
};

// The view scripts of one folder, kept from one reading to the next. Each `refresh` looks at the folder's stamp
// and reads the folder only when the stamp differs from that of the last reading, or when that reading came so
// soon after the folder's last change that a later change could carry the same stamp.
class ViewScriptsFolder {
public:
    enum class Refresh {
        Unreadable,  // the folder cannot be read: names() keeps the last reading
        Unchanged,   // names() is as before
        Changed,     // names() differs from before, or is the first reading of the folder
    };

    // `now` gives the wall-clock time, the clock of the file system's stamps.
    explicit ViewScriptsFolder(std::string dir, std::function<timespec()> now = nullptr);

    Refresh refresh();
    // The next refresh reads the folder and reports Changed, whatever its stamp: what the last one read was not
    // taken up.
    void forget() { read_ = false; }
    const std::vector<std::string>& names() const { return names_; }
    // How often the folder's entries were read, for the cost of the watch.
    int readings() const { return readings_; }

private:
    std::string dir_;
    std::function<timespec()> now_;
    std::vector<std::string> names_;
    bool read_ = false;     // a reading succeeded once
    bool settled_ = false;  // the last reading came well after the folder's last change
    FolderStamp stamp_;     // the stamp at the last reading
    int readings_ = 0;
};

}  // namespace gui
