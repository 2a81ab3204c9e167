// File system built-ins: directory listings by pattern, file status, the current directory, making and
// removing directories, renaming and deleting files, and the program's one file-name pattern matcher.
#include "builtins/system_builtins.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <dirent.h>

#include "builtins/value_args.h"
#include "values/fileutils.h"
#include "values/ascii.h"

namespace arg = builtins::arg;

namespace {

constexpr std::size_t kLongestMatchedName = 260;


bool equalIgnoringCase(std::string const& a, std::string const& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (toLowerAscii(a[i]) != toLowerAscii(b[i])) return false;
    return true;
}

// Matches the rest of a pattern against the rest of a name. After a '*', the next character of the
// pattern is tried at each of its occurrences in the name; each (pattern position, name position) pair
// is worked out once, so patterns with many stars take polynomial time, not exponential.
class SuffixMatcher {
public:
    SuffixMatcher(std::string const& pattern, std::string const& name)
        : pattern_(pattern), name_(name), memo_((pattern.size() + 1) * (name.size() + 1), kUnknown) {}

    // The walk over the pattern from position p and the name from position at.
    bool walk(std::size_t p, std::size_t at) {
        bool starSeen = false;
        for (; p < pattern_.size(); ++p) {
            char c = pattern_[p];
            if (c == '?') {
                if (at >= name_.size()) return false;
                ++at;
            } else if (c == '*') {
                starSeen = true;
            } else if (!starSeen) {
                if (at >= name_.size() || name_[at] != c) return false;
                ++at;
            } else {
                for (std::size_t k = name_.find(c, at); k != std::string::npos; k = name_.find(c, k + 1))
                    if (rest(p, k)) return true;
                return false;
            }
        }
        return true;
    }

private:
    static constexpr signed char kUnknown = -1;

    // The rest of the pattern from p against the rest of the name from at, as a match of its own.
    bool rest(std::size_t p, std::size_t at) {
        signed char& known = memo_[p * (name_.size() + 1) + at];
        if (known == kUnknown) known = compute(p, at) ? 1 : 0;
        return known == 1;
    }

    bool compute(std::size_t p, std::size_t at) {
        std::size_t length = pattern_.size() - p;
        if (length == name_.size() - at && equalIgnoringCase(pattern_.substr(p), name_.substr(at))) return true;
        if (pattern_.find('*', p) == std::string::npos) {
            if (length != name_.size() - at) return false;
            for (std::size_t i = 0; i < length; ++i)
                if (pattern_[p + i] != '?' && pattern_[p + i] != name_[at + i]) return false;
            return true;
        }
        return walk(p, at);
    }

    std::string const& pattern_;
    std::string const& name_;
    std::vector<signed char> memo_;
};

int matchFrom(std::string pattern, std::string name, int caseFold) {
    if (pattern.size() > kLongestMatchedName || name.size() > kLongestMatchedName) return 0;
    if (equalIgnoringCase(pattern, name)) return 1;
    if (caseFold) {
        for (char& c : pattern) c = toLowerAscii(c);
        for (char& c : name) c = toLowerAscii(c);
    }
    if (pattern.find('*') == std::string::npos) {
        if (name.size() != pattern.size()) return 0;
        for (std::size_t i = 0; i < pattern.size(); ++i)
            if (pattern[i] != '?' && pattern[i] != name[i]) return 0;
        return 1;
    }
    if (pattern == "*.*") pattern = "*";
    return SuffixMatcher(pattern, name).walk(0, 0) ? 1 : 0;
}

// The absolute form of a listing pattern, "." and ".." resolved so that the last component is a name or a
// pattern: "dir/.." names the parent directory itself. When the current directory cannot be named (it was
// removed), a relative pattern stays relative (fullPath keeps it so).
std::string patternPath(std::string const& path) {
    std::string full = fullPath(path.c_str());
    const std::string last = full.substr(full.rfind('/') + 1);
    // The two-level resolution leaves a final "." or ".." (a third ".." in a row, one above the root); the
    // lexical form resolves those too, the root standing for its own parent.
    if (last == "." || last == "..") full = std::filesystem::path(full).lexically_normal().string();
    return full;
}

// The names of a directory that match the pattern, in the directory's order, names beginning with '.'
// passed over. False when the directory cannot be opened.
bool matchingNames(std::string const& directory, std::string const& pattern, std::vector<std::string>& out) {
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return false;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.') continue;
        if (wildcard_match(pattern.c_str(), name, 1)) out.emplace_back(name);
    }
    ::closedir(dir);
    return true;
}

// The directory text of getcwd, pwd and cd.
Variant currentDirectoryText() {
    DataVar dir = arg::string(currentDirectory());
    preppath(dir);
    return Variant(dir);
}

// Renames without ever replacing an existing target; true on success.
bool renameNoReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link refuses an existing target; a
    // directory (which cannot be linked) is renamed after a check.
    if (::link(from, to) == 0) {
        if (::unlink(from) == 0) return true;
        ::unlink(to);
        return false;
    }
    struct stat st;
    if (::lstat(to, &st) == 0) return false;
    return std::rename(from, to) == 0;
}

}  // namespace

int wildcard_match(const char* pattern, const char* name, int caseFold) {
    if (pattern == nullptr || name == nullptr) return 0;
    if (std::strlen(pattern) > kLongestMatchedName || std::strlen(name) > kLongestMatchedName) return 0;
    return matchFrom(pattern, name, caseFold);
}

void preppath(DataVar& path) {
    std::string text = path.size() > 0 ? std::string(path.getstr()) : std::string();
    for (char& c : text)
        if (c == '\\') c = '/';
    if (text.empty() || text.back() != '/') text += '/';
    path = arg::string(text);
}

Variant bi_List(Stak* argp, int) {
    Stak& args = *argp;
    std::string pattern = args.size() > 0 ? arg::text(args[0]) : std::string("./*.*");
    std::string full = patternPath(pattern);
    std::size_t slash = full.rfind('/');
    std::string directory = full.substr(0, slash + 1);
    std::string namePart = full.substr(slash + 1);
    if (namePart.empty()) namePart = "*.*";
    std::vector<std::string> names;
    if (!matchingNames(directory, namePart, names)) return Variant("No files\n");
    std::string out;
    for (std::string const& name : names) out += name + "\n";
    return Variant(arg::string(out));
}

Variant bi_glob(Stak* argp, int) {
    Stak& args = *argp;
    std::string patterns = arg::text(args[0]);
    std::string directory = args.size() >= 2 ? arg::text(args[1]) : std::string(".");
    char separator = patterns.find(';') != std::string::npos   ? ';'
                     : patterns.find(' ') != std::string::npos ? ' '
                                                               : ':';
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < patterns.size()) {
        std::size_t cut = patterns.find(separator, start);
        if (cut == std::string::npos || pieces.size() == 9998) {
            pieces.push_back(patterns.substr(start));
            break;
        }
        pieces.push_back(patterns.substr(start, cut - start));
        start = cut + 1;
    }
    ListVar result;
    for (std::string const& piece : pieces) {
        std::vector<std::string> names;
        if (!matchingNames(directory, piece, names)) break;
        for (std::string const& name : names) {
            DataVar element = arg::string(name);
            result.push(element);
        }
    }
    return Variant(result);
}

Variant bi_stat(Stak* argp, int selector) {
    Stak& args = *argp;
    std::string path = arg::text(args[0]);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return Variant(0);
    switch (selector) {
    case 0: {
        ListVar list;
        const long long fields[] = {
            static_cast<long long>(st.st_dev),   static_cast<long long>(st.st_ino),
            static_cast<long long>(st.st_mode),  static_cast<long long>(st.st_nlink),
            static_cast<long long>(st.st_uid),   static_cast<long long>(st.st_gid),
            static_cast<long long>(st.st_rdev),  static_cast<long long>(st.st_size),
            static_cast<long long>(st.st_atime), static_cast<long long>(st.st_mtime),
            static_cast<long long>(st.st_ctime),
        };
        for (long long field : fields) {
            DataVar element(field);
            list.push(element);
        }
        return Variant(list);
    }
    case 1:
        return Variant(::access(path.c_str(), F_OK) == 0 ? 1 : 0);
    case 2:
        return Variant(S_ISREG(st.st_mode) ? 1 : 0);
    case 3:
        return Variant(S_ISDIR(st.st_mode) ? 1 : 0);
    default:
        return Variant(static_cast<long long>(st.st_size));
    }
}

Variant bi_doDir(Stak* argp, int selector) {
    Stak& args = *argp;
    if (selector == 1) return currentDirectoryText();
    std::string path = arg::text(args[0]);
    int result = selector == 2 ? ::mkdir(path.c_str(), 0777) : ::rmdir(path.c_str());
    return Variant(result == 0 ? "0" : "-1");
}

Variant bi_cd(Stak* argp, int) {
    Stak& args = *argp;
    if (args.size() > 0) {
        std::string path = arg::text(args[0]);
        (void)::chdir(path.c_str());
    }
    return currentDirectoryText();
}

Variant bi_rename(Stak* argp, int) {
    Stak& args = *argp;
    std::string from = arg::text(args[0]);
    std::string to = arg::text(args[1]);
    (void)renameNoReplace(from.c_str(), to.c_str());
    return Variant(0);
}

Variant bi_unlink(Stak* argp, int) {
    Stak& args = *argp;
    std::string path = arg::text(args[0]);
    (void)::unlink(path.c_str());
    return Variant(0);
}
