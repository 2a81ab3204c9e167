// Path routines: slashes, splitting, absolute and relative paths, extensions.
#include "values/fileutils.h"

#include <cstdlib>

#include <unistd.h>

#include <cctype>
#include <cstring>

bool isSlash(char c) { return c == '/' || c == '\\'; }

char* chgSlash(char* s) {
    if (!s) return s;
    for (char* p = s; *p; ++p)
        if (*p == '\\') *p = '/';
    return s;
}

// Each output is cleared first, so a null path or a missing part leaves it empty. For example
// "C:\a\b.txt" gives drive "C", dir "C:/a/" (the drive stays in dir) and file "b.txt", while
// "name" alone gives dir "name" and an empty file.
void strSplitpath(char* path, char* drive, char* dir, char* file) {
    if (drive) *drive = '\0';
    if (dir) *dir = '\0';
    if (file) *file = '\0';
    if (!path) return;
    // The drive letter is read before the slashes change. Only the letter is copied out; the ':'
    // remains part of dir.
    if (drive && path[0] && path[1] == ':') {
        drive[0] = path[0];
        drive[1] = '\0';
    }
    chgSlash(path);
    const char* last = std::strrchr(path, '/');
    if (!last) {
        if (dir) std::strcpy(dir, path);
        return;
    }
    // The length includes the last '/', so dir always ends with it.
    const std::size_t dirLen = static_cast<std::size_t>(last - path) + 1;
    if (dir) {
        std::memcpy(dir, path, dirLen);
        dir[dirLen] = '\0';
    }
    if (file) std::strcpy(file, last + 1);
}

namespace {

bool hasDrive(const std::string& s) { return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':'; }

// Resolves "/./" and "/../" from offset start, remembering only the last two component starts: two ".." in a row
// go up two levels, a third stays; after a removed "/./" the scan goes on past the following '/'.
void resolveDots(std::string& s, std::size_t start) {
    const std::size_t none = std::string::npos;
    std::size_t latest = none, before = none;
    std::size_t p = start;
    while (p < s.size()) {
        if (s[p] != '/') {
            ++p;
            continue;
        }
        if (s.compare(p, 3, "/./") == 0) {
            s.erase(p, 2);
            p += 1;
            continue;
        }
        const bool dotdot = s.compare(p, 3, "/..") == 0;
        // A "/.." followed by '/' erases from the last remembered component start through the
        // "..", so "/a/b/../c" loses "/b/.." and becomes "/a/c". The scan resumes at the erased
        // point and the earlier start becomes the latest.
        if (dotdot && p + 3 < s.size() && s[p + 3] == '/' && latest != none) {
            s.erase(latest, p + 3 - latest);
            p = latest;
            latest = before;
            before = none;
            continue;
        }
        // A trailing "/.." cuts the string at the last component start; "/a/.." becomes "", which
        // fullPath turns into "/".
        if (dotdot && p + 3 == s.size() && latest != none) {
            s.erase(latest);
            return;
        }
        before = latest;
        latest = p;
        ++p;
    }
}

}  // namespace

std::string currentDirectory() {
    // With a null buffer and size 0, getcwd allocates one large enough for the path, which is why
    // it is released with free.
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return std::string();
    std::string out(cwd);
    std::free(cwd);
    return out;
}

std::string fullPath(const char* src) {
    std::string s = src ? src : "";
    for (char& c : s)
        if (c == '\\') c = '/';
    const bool drive = hasDrive(s);
    std::string dst = s;
    // A drive prefix ("C:foo" as well as "C:/foo") or a leading '/' counts as absolute. Everything
    // else, the empty path included, is put after the current directory.
    if (!drive && (s.empty() || s[0] != '/')) {
        std::string cwd = currentDirectory();
        for (char& c : cwd)
            if (c == '\\') c = '/';
        // A directory that cannot be named (it was removed) leaves the path relative rather than turning it into
        // one from the root.
        if (cwd.empty()) cwd = ".";
        if (cwd.back() != '/') cwd += '/';
        dst = cwd + s;
    }
    resolveDots(dst, drive ? 2 : 0);
    // Erasing every component, as "/a/.." does, leaves the root.
    if (dst.empty()) dst.push_back('/');
    return dst;
}

char* strFullpath(char* dst, char* src) {
    if (!dst) return dst;
    chgSlash(src);
    const std::string full = fullPath(src);
    // The copy includes the NUL and has no bound on dst.
    std::memcpy(dst, full.c_str(), full.size() + 1);
    return dst;
}

char* strFullpath(char* dst, std::size_t size, char* src) {
    if (!dst || size == 0) return dst;
    chgSlash(src);
    const std::string full = fullPath(src);
    // A result shorter than size is copied whole. Otherwise size-1 bytes are kept and the NUL
    // takes the last byte, so size 5 with "/home" gives "/hom".
    const std::size_t n = full.size() < size ? full.size() : size - 1;
    std::memcpy(dst, full.data(), n);
    dst[n] = '\0';
    return dst;
}

char* relpath(char* from, char* to) {
    // The result lives in a function-level static, so each call overwrites the text the previous
    // call returned.
    static std::string result;
    const std::string a = fullPath(from), b = fullPath(to);
    // Paths whose first characters differ (two drive letters, or a drive and a root) share no
    // prefix, and the result is the first path in its absolute form.
    if (a.empty() || b.empty() || a[0] != b[0]) {
        result = a;
    } else {
        std::size_t common = 0;
        // common records the position just past the last '/' inside the shared prefix, so a name
        // that only partly matches does not count: "/x/ab/f" and "/x/ac/g" give common 3.
        for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
            if (a[i] == '/') common = i + 1;
        result.clear();
        for (std::size_t i = common; i < a.size(); ++i)
            if (a[i] == '/') result += "../";
        result += b.substr(common);
    }
    return result.data();
}

char* strSetExt(char* dst, char* name, char* ext) {
    if (!dst) return dst;
    std::string n = name ? name : "";
    // The first '.' ends the name, so "a.tar.gz" with ext "zip" gives "a.zip"; a name without '.'
    // is kept whole.
    const std::size_t dot = n.find('.');
    if (dot != std::string::npos) n.resize(dot);
    n += '.';
    n += ext ? ext : "";
    std::memcpy(dst, n.c_str(), n.size() + 1);
    return dst;
}

char* strGetExt(char* ext, char* name) {
    if (!ext) return ext;
    *ext = '\0';
    const char* dot = name ? std::strchr(name, '.') : nullptr;
    if (dot) {
        // At most three characters are copied and ext[3] always terminates, so "file.html" gives
        // "htm"; strncpy pads a shorter extension with NULs.
        std::strncpy(ext, dot + 1, 3);
        ext[3] = '\0';
    }
    return ext;
}
