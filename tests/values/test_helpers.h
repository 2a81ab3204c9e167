// Helpers of the value library's tests: the bytes of a value and the message of a thrown exception.
#pragma once

#include <string>

#include "values/vardata.h"

inline std::string bytes(const DataVar& v) { return v.text ? std::string(v.text, v.len) : std::string("(no text)"); }

template <class F>
std::string varError(F f) {
    try {
        f();
    } catch (const VarTypeException& e) {
        return e.message;
    } catch (const StrngTypeException& e) {
        return std::string("Strng: ") + e.message;
    }
    return "(no exception)";
}
