// Path routines: slashes, splitting, absolute and relative paths, extensions. Separators come out as '/'.
#pragma once

#include <cstddef>
#include <string>

bool isSlash(char c);   // '/' or '\'
char* chgSlash(char* s);  // every '\' becomes '/' in place

// Splits path (its '\' turned into '/' in place): drive gets the first character when the second is ':', file the
// text after the last '/', dir the text up to and including it; a path without '/' goes whole into dir. Each output
// may be null; each must have room for the path.
void strSplitpath(char* path, char* drive, char* dir, char* file);

// The current directory as the system gives it, of any length; "" when it cannot be read (it was removed).
std::string currentDirectory();

// The absolute form of src: '\' turned into '/', a path starting with a drive letter and ':' or with '/' taken as
// is, any other put after the current directory; "/./" removed and "/../" resolved (two levels at most in a row).
// When the current directory cannot be read, a relative src stays relative, after "./".
std::string fullPath(const char* src);
// fullPath written to dst, which must hold the result (the current directory's length plus src's plus 2); src's
// backslashes are turned into '/' in place. Returns dst.
char* strFullpath(char* dst, char* src);
// The same, writing at most size bytes (the NUL included) to dst: a longer result is cut.
char* strFullpath(char* dst, std::size_t size, char* src);

// The second path relative to the directory of the first, both made absolute; a static buffer.
char* relpath(char* from, char* to);

// The name up to its first '.', then '.' and ext, written to dst (which must have room). Returns dst.
char* strSetExt(char* dst, char* name, char* ext);
// The up to three characters after the first '.' of name, written to ext (4 bytes suffice). Returns ext.
char* strGetExt(char* ext, char* name);
