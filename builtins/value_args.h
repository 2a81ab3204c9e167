// Reading the arguments of the value built-ins: the scalar test, texts, numbers, pointees and new values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "interp/zarn.h"
#include "values/scalar_read.h"

namespace builtins::arg {

// True when the handle is a script pointer (made with the address-of operator).
bool isPointer(Variant const& value);

// The type letter of the object the handle names (a reference's referred object included); 0 for none and
// for a pointer.
int typeOf(Variant const& value);

// The scalar test: not a pointer, holding a value object whose type is one of c, d, f, i, s.
bool isScalar(Variant const& value);

// The scalar a handle holds; VarTypeException `error` for anything else. The nil object reads as a nil value
// with the empty text.
DataVar const& scalar(Variant& value, const char* error = kNotDataVariable);

// The list or hash a handle holds (not through a pointer); the kind's error text otherwise.
ListVar& list(Variant& value);
HashVar& hash(Variant& value);
bool isList(Variant const& value);
bool isHash(Variant const& value);

// The text of a scalar up to its first NUL; StrngTypeException "Invalid  element" for a value without text.
std::string text(DataVar const& value);
// The same for an argument, after the scalar test.
std::string text(Variant& value);
// Every stored byte of a scalar, NUL bytes included.
std::string bytes(DataVar const& value);

// The 64-bit integer a text reads as (leading white space, a sign, decimal digits), and the float.
long long int64(DataVar const& value);
long long int64(Variant& value);
int int32(Variant& value);
double real(DataVar const& value);
double real(Variant& value);

// The handle a pointer argument points to, or the argument itself when it is no pointer.
Variant& target(Variant& value);

// The first position at or after `from` where `sub` occurs in `s`, and the last position where it occurs; npos
// when it does not. Both take time linear in the lengths whatever the texts, where a plain search is quadratic
// on texts such as a long run of 'a' searched for a long run of 'a' ended by 'b'. An empty `sub` is found at
// `from` (at the end for the last position) as long as `from` lies within `s`.
std::size_t find(std::string_view s, std::string_view sub, std::size_t from = 0);
std::size_t findLast(std::string_view s, std::string_view sub);

// A string value of exactly these bytes, NUL bytes included.
DataVar string(std::string_view bytes);

// Throws VarTypeException with the text.
[[noreturn]] void fail(const char* message);

}  // namespace builtins::arg
