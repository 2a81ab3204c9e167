// Conversions between the value library's texts and std::string used inside the interpreter.
#pragma once

#include <string>

#include "values/vardata.h"

namespace interp {

// The bytes of a value (all DataVar::len of them), or "" when it has no text.
inline std::string bytesOf(const DataVar& v) {
    if (!v.text) return std::string();
    return std::string(v.text, v.len);
}

// A string value holding exactly these bytes.
inline DataVar stringValue(const std::string& bytes) {
    return DataVar(BinArray{bytes.data(), static_cast<unsigned>(bytes.size())});
}

// Byte-exact equality of two texts (a missing text counts as empty).
inline bool sameBytes(const DataVar& a, const DataVar& b) {
    return bytesOf(a) == bytesOf(b);
}

}  // namespace interp
