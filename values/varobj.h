// The base of every script value object, the type letters, the byte range BinArray and VarTypeException.
#pragma once

#include <cstddef>

// The one-letter types of script values. Scalars are c, d, f, i and s.
enum DataType : int {
    DT_CHAR = 'c',
    DT_NIL = 'd',
    DT_FLOAT = 'f',
    DT_INT = 'i',
    DT_STRING = 's',
    DT_LIST = 'L',
    DT_HASH = 'H',
    DT_VOID = 'v',
};

// True for the scalar letters c, d, f, i, s ('v' is not a scalar).
constexpr bool isScalarType(int t) {
    const unsigned off = static_cast<unsigned>(t) - 'c';
    return off <= 16 && ((0x1004Bu >> off) & 1u) != 0;
}

// The error of every type and value misuse; the message is a fixed text, copied (at most 1023 characters).
struct VarTypeException {
    char message[1024];
    explicit VarTypeException(const char* text);
};

class VarObj;

// Called when a pinned object ends: the pointers made to it learn that it no longer exists (see Variant).
void pinnedObjectEnds(VarObj* v);

// The abstract base of DataVar, ListVar, HashVar and NullVar. Assigning one VarObj to another copies the letter only.
class VarObj {
public:
    // Sixteen bits leave room for the pin flag without growing any value object.
    DataType type : 16 = DT_NIL;

    VarObj() = default;
    explicit VarObj(DataType t) : type(t) {}
    VarObj(const VarObj& o) : type(o.type) {}
    VarObj& operator=(const VarObj& o) {
        type = o.type;
        return *this;
    }

    virtual void vfunction() = 0;
    virtual void clear() = 0;
    virtual ~VarObj() {
        if (pinned_) pinnedObjectEnds(this);
    }

private:
    friend class Variant;
    friend void pinnedObjectEnds(VarObj* v);
    // Set while a pointer made by taking this object's address (a list element, a hash item's value) exists. Never
    // copied: a copy of the object is a new place that no pointer names.
    bool pinned_ = false;
};

// A byte range assigned into a DataVar as a byte-exact string.
struct BinArray {
    const void* data;  // the first byte (any byte pointer converts)
    unsigned len;      // the number of bytes
};
