// A temporary folder for a test's fixture files, removed with everything in it.
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

// mkdtemp replaces the trailing XXXXXX in place and creates the folder with mode 0700, so it needs
// the writable buffer from pattern.data(). When it fails, path_ stays empty.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvo-test-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) path_ = made;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps remove_all from throwing inside a destructor. An empty path_
    // (mkdtemp failed) is skipped, so nothing is removed then.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    std::string path = file(name);
    // Names such as "sub/f" work because the folders on the way are created first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace testsupport
