// A temporary folder for a test's fixture files, removed with everything in it.
#pragma once

#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;
    // Writes the bytes to the named file in the folder and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    // The whole content of the named file, or "" when it cannot be read.
    std::string read(const std::string& name) const;

private:
    std::string path_;
};

}  // namespace testsupport
