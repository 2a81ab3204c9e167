// The one script-file look-up of the program: a name as a path, then in each directory of a path list; FindScript
// puts them together for every script a script or a typed line names.
#include <string>

#include "interp/text_helpers.h"
#include "interp/zarn.h"
#include "values/fileaccess.h"

namespace {

// Only a regular file counts; a directory of the same name is no hit. One stat of the name as it stands: a typed
// line looks its first word up before it runs.
bool isScript(const std::string& path) { return isFile(path.c_str()); }

}  // namespace

bool Zarn::FindFirstScript(DataVar pathList, DataVar& found, DataVar name) {
    const std::string file = interp::bytesOf(name);
    if (file.empty()) return false;
    const std::string extension = interp::bytesOf(ext);

    for (const std::string& candidate : {file, file + extension}) {
        if (isScript(candidate)) {
            found = interp::stringValue(candidate);
            return true;
        }
    }
    return FindOnPath(pathList, found, name);
}

bool Zarn::FindScript(DataVar& found, DataVar name) {
    return FindFirstScript(userPath, found, name) || FindOnPath(searchPath, found, name);
}

bool Zarn::FindOnPath(DataVar pathList, DataVar& found, DataVar name) {
    const std::string file = interp::bytesOf(name);
    const std::string extension = interp::bytesOf(ext);
    found = name;
    if (file.empty() || file.find(':') != std::string::npos || file[0] == '\\' || file[0] == '/') return false;

    const std::string list = interp::bytesOf(pathList);
    const char dirSep = list.find('\\') != std::string::npos ? '\\' : '/';
    const char listSep = list.size() > 1 && list[1] == ':' ? ';' : ':';
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(listSep, start);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(start, end - start);
        start = end + 1;
        if (dir.empty()) continue;  // an empty element names no directory
        if (dir.back() != dirSep) dir += dirSep;
        for (const std::string& candidate : {dir + file, dir + file + extension}) {
            if (isScript(candidate)) {
                found = interp::stringValue(candidate);
                return true;
            }
        }
    }
    return false;
}
