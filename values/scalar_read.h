// Reading the scalar a handle holds, where a script value must be a scalar: the one check behind every
// "Not a data variable", with what the nil object reads as and the error text chosen by the caller.
#pragma once

#include "values/vartype.h"

// What a scalar reading makes of the nil object (a NullVar, letter 'd', which holds no text).
enum class NilRule {
    refused,   // it raises the error, as a list does
    empty,     // it reads as a nil scalar whose text is ""
    textless,  // it reads as a nil scalar without text: reading that text raises "Invalid  element"
};

inline constexpr const char* kNotDataVariable = "Not a data variable";

// The nil scalars that NilRule::empty and NilRule::textless give for the nil object; one object each.
DataVar const& emptyNilScalar();
DataVar const& textlessNilScalar();

// Throws VarTypeException with the text.
[[noreturn]] void raiseNotScalar(const char* error);

// The scalar a handle holds: not a pointer, holding a value object whose letter is c, d, f, i or s. A handle
// without object, a pointer, a list or a hash raises VarTypeException `error`; the nil object follows `nil`.
inline DataVar const& readScalar(Variant const& v, NilRule nil, const char* error = kNotDataVariable) {
    if (v.isPointer() || v.obj == nullptr || !isScalarType(v.obj->type)) raiseNotScalar(error);
    if (v.obj->type == DT_NIL && v.isNullVar()) [[unlikely]] {
        if (nil == NilRule::empty) return emptyNilScalar();
        if (nil == NilRule::textless) return textlessNilScalar();
        raiseNotScalar(error);
    }
    return *static_cast<DataVar const*>(v.obj);
}

// The same for a scalar to be changed in place: the nil object is always refused.
inline DataVar& writableScalar(Variant& v, const char* error = kNotDataVariable) {
    return const_cast<DataVar&>(readScalar(v, NilRule::refused, error));
}
