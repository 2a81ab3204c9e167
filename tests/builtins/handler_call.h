// Calling a built-in handler directly with an argument vector, as the interpreter does.
#pragma once

#include <initializer_list>
#include <string>

#include "builtins/system_builtins.h"
#include "interp/zarn.h"

namespace systest {

inline Variant call(BuiltinHandler handler, std::initializer_list<Variant> args, int selector = 0) {
    Stak stak(args);
    return handler(&stak, selector);
}

// The interpreter in use, with the general built-ins registered; made here unless another suite of the
// test program made one first (the symbol table is shared). The one made here lives to the end.
inline Zarn& sharedInterpreter() {
    static Zarn* made = nullptr;
    if (pInterp == nullptr) {
        made = new Zarn();
        made->AddBuiltIns();
    }
    pInterp->ext = ".zs";
    return *pInterp;
}

// The text of a scalar result up to its first NUL.
inline std::string textOf(Variant const& value) {
    DataVar* scalar = value.scalar();
    return scalar != nullptr && scalar->text != nullptr ? std::string(scalar->text) : std::string();
}

// Every byte of a scalar result.
inline std::string bytesOf(Variant const& value) {
    DataVar* scalar = value.scalar();
    return scalar != nullptr && scalar->text != nullptr ? std::string(scalar->text, scalar->size()) : std::string();
}

inline long long intOf(Variant const& value) { return value.scalar() != nullptr ? value.scalar()->toInt64() : -999; }

// The message of the VarTypeException the call throws, or "" when it throws none.
template <class F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (VarTypeException const& e) {
        return e.message;
    }
    return std::string();
}

}  // namespace systest
