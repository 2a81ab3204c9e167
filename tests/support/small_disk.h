// A small file system for tests of saves that run out of room: a tmpfs of a few pages on a temporary folder.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace testsupport {

// The tmpfs is mounted in a mount namespace of the test process's own (entered once, as root or, where the system
// allows it, through a user namespace), so that no other process sees it and it goes with the process; the programs
// the test starts see it. mounted() is false where no such mount can be made: the test then skips.
class SmallDisk {
public:
    explicit SmallDisk(const char* size = "64k");
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    // Why the mount could not be made, for the skip message.
    const std::string& why() const { return why_; }
    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    std::string write(const std::string& name, const std::string& bytes) const { return dir_.write(name, bytes); }
    std::string read(const std::string& name) const { return dir_.read(name); }
    // Writes a filler file until the file system holds no further byte.
    void fill() const;

private:
    TempDir dir_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace testsupport
