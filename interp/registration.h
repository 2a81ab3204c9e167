// Rows of the built-in function, variable and constant tables, parameter sets and the argument vector.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "values/vartype.h"

// The parameter kinds of a parameter set, and the kind an expression is asked for.
enum ParamType : int {
    PT_VALUE = 'v',    // unchecked value (the kind pType gives nil)
    PT_SCALAR = 'V',   // a value (not tested when arguments are read)
    PT_LIST = 'L',     // a list
    PT_HASH = 'H',     // a hash
    PT_ANY = 'Z',      // anything
    PT_NOTHASH = 'N',  // anything but a hash
};

// Bit 7 of a script function's parameter code: the parameter is passed by reference.
inline constexpr unsigned char kByReference = 0x80;

// A parameter set: byte 0 the signed count n, bytes 1 to |n| one code per parameter, then a NUL. A count of 0 or
// more asks for exactly n arguments; a negative count for at least |n|-1, further arguments taking the last code.
// `codes` is null when the function has no parameter set at all. Copies own copies of the bytes.
class ParamSet {
public:
    char* codes = nullptr;

    ParamSet() = default;
    ParamSet(const ParamSet& o);
    ParamSet(ParamSet&& o) noexcept : codes(o.codes) { o.codes = nullptr; }
    ParamSet& operator=(const ParamSet& o);
    ParamSet& operator=(ParamSet&& o) noexcept;
    ~ParamSet() { delete[] codes; }

    bool present() const { return codes != nullptr; }
    int count() const { return static_cast<signed char>(codes[0]); }  // the signed count (a set must be present)
    int size() const { return std::abs(count()); }                     // the number of codes
    unsigned char code(int k) const { return static_cast<unsigned char>(codes[k]); }  // code k, 1-based
    // Stores a new set of |n| codes, all 0 for now, NUL after; the old set is released.
    void allocate(int n);
    void clear();
};

namespace interp {
ParamSet makeParamSet(int n, std::initializer_list<int> kinds);
}

// Builds a parameter set from the count and |count| codes (the low byte of each is stored). A count that does not
// match the number of codes is a table error. Failure to allocate prints the internal-error notice " non-plist" and
// throws ProgrammingGoof.
template <class... Codes>
ParamSet MPL(int n, Codes... codes) {
    return interp::makeParamSet(n, {static_cast<int>(codes)...});
}

// The argument vector of a built-in call: the evaluated arguments in call order.
class Stak : public std::vector<Variant> {
public:
    using std::vector<Variant>::vector;
};

// A built-in handler: the argument vector and the row's selector in, the result out.
using BuiltinHandler = Variant (*)(Stak*, int);

// A row of a built-in function table; a row with a null handler ends the table.
class Function {
public:
    DataType type = DT_VOID;  // declared return type
    DataVar name;
    BuiltinHandler handler = nullptr;
    int selector = 0;
    ParamSet params;

    Function() : name("") {}  // the terminator row
    Function(DataType type, const DataVar& name, BuiltinHandler handler, ParamSet params, int selector)
        : type(type), name(name), handler(handler), selector(selector), params(params) {}
    // The same with the type written as its letter ('i', 's', ...).
    Function(char type, const DataVar& name, BuiltinHandler handler, ParamSet params, int selector)
        : Function(static_cast<DataType>(type), name, handler, std::move(params), selector) {}
};

// A row of a built-in variable table; a row with a null storage pointer ends the table.
class Variable {
public:
    DataType type = DT_VOID;
    DataVar name;
    Variant* storage = nullptr;  // the program's global that holds the value
    bool readOnly = false;

    Variable() : name("") {}  // the terminator row
    Variable(DataType type, const DataVar& name, Variant* storage, bool readOnly)
        : type(type), name(name), storage(storage), readOnly(readOnly) {}
    Variable(char type, const DataVar& name, Variant* storage, bool readOnly)
        : Variable(static_cast<DataType>(type), name, storage, readOnly) {}
};

// A row of a built-in constant table; a row with an empty name ends the table.
class Constant {
public:
    DataType type = DT_VOID;
    DataVar name;
    DataVar value;

    Constant() : name("") {}  // the terminator row
    Constant(DataType type, const DataVar& name, const DataVar& value) : type(type), name(name), value(value) {}
    Constant(char type, const DataVar& name, const DataVar& value)
        : Constant(static_cast<DataType>(type), name, value) {}
};

// Conversions between type letters and parameter kinds; other arguments raise VarTypeException.
ParamType pType(DataType t);  // H H, L L, c f i s V, d v; else "Cannot set ParamType from this DataType"
DataType dType(ParamType p);  // H H, L L, V s, Z and v d; else "Cannot set DataType from this ParamType"
int TypeIndex(ParamType p);   // v 0, V 1, L 2, H 3; else "Outside of type array."
ParamType IndexType(int i);   // 0 to 3 back; else "Outside of type array!"
