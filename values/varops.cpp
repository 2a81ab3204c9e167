// The arithmetic, bitwise, comparison and logical operators on script scalars.
//
// Operands are read back from their texts (integer: decimal 64-bit, saturating; float: decimal, locale-free) and a
// new value is returned. Integer arithmetic wraps in two's complement, computed on unsigned values so that it is
// defined; INT64_MIN / -1 gives INT64_MIN and INT64_MIN % -1 gives 0.
#include "values/vardata.h"

#include <climits>
#include <cstdint>
#include <string>

namespace {

using u64 = unsigned long long;

// Returns the exception rather than throwing it, so that call sites read `throw typeError(...)`.
VarTypeException typeError(const char* text) { return VarTypeException(text); }

// Characters count as numbers here; strings and nil do not.
bool isNumber(const DataVar& v) { return v.type == DT_CHAR || v.type == DT_FLOAT || v.type == DT_INT; }

// Both operands integers or floats: the arithmetic needs no operand converted first.
bool plainNumbers(const DataVar& l, const DataVar& r) {
    return (l.type == DT_INT || l.type == DT_FLOAT) && (r.type == DT_INT || r.type == DT_FLOAT);
}

// Unsigned arithmetic wraps modulo 2^64, and the cast back gives the two's-complement result. For
// example, INT64_MAX + 1 gives INT64_MIN.
long long wrapAdd(long long a, long long b) { return static_cast<long long>(static_cast<u64>(a) + static_cast<u64>(b)); }
long long wrapSub(long long a, long long b) { return static_cast<long long>(static_cast<u64>(a) - static_cast<u64>(b)); }
long long wrapMul(long long a, long long b) { return static_cast<long long>(static_cast<u64>(a) * static_cast<u64>(b)); }

long long quotient(long long a, long long b) {
    // Dividing by -1 is done as a wrapping negation, so INT64_MIN never reaches the signed
    // division. Other divisors truncate toward zero.
    if (b == -1) return wrapSub(0, a);
    return a / b;
}

long long remainder64(long long a, long long b) {
    // Every remainder by -1 is 0, so the % that would fault on INT64_MIN is skipped.
    if (b == -1) return 0;
    return a % b;
}

// A character operand as the integer of its code (a signed byte).
DataVar codeOf(const DataVar& c) { return DataVar(static_cast<int>(static_cast<signed char>(c.getstr()[0]))); }

// Uses len, so embedded NUL bytes are kept; a value with no text gives an empty string.
std::string bytesOf(const DataVar& v) { return v.text ? std::string(v.text, v.len) : std::string(); }

// The string of a's bytes followed by b's.
DataVar joinedBytes(const DataVar& a, const DataVar& b) {
    DataVar out;
    out.Concat(a.text ? a.len : 0, a.text, b.text ? b.len : 0, b.text);
    return out;
}

DataVar stringOf(const std::string& bytes) {
    return DataVar(BinArray{bytes.data(), static_cast<unsigned>(bytes.size())});
}

void checkNil(const DataVar& l, const DataVar& r, const char* text) {
    if (l.type == DT_NIL || r.type == DT_NIL) throw typeError(text);
}

void checkNumbers(const DataVar& l, const DataVar& r) {
    if (!isNumber(l) || !isNumber(r)) throw typeError("Must be number value for this op.");
}

}  // namespace

// ------------------------------------------------------------------ arithmetic

DataVar operator+(const DataVar& L, const DataVar& R) {
    // Two integers or floats need no conversion; a float on either side makes the result a float.
    if (plainNumbers(L, R)) {
        if (L.type == DT_FLOAT || R.type == DT_FLOAT) return DataVar(L.toFloat() + R.toFloat());
        return DataVar(wrapAdd(L.toInt64(), R.toInt64()));
    }
    // A string plus a string or a character joins their bytes.
    if (L.type == DT_STRING && (R.type == DT_STRING || R.type == DT_CHAR)) return joinedBytes(L, R);
    if (L.type == DT_NIL && R.type == DT_NIL) throw typeError("Neither Variable initialized");
    DataVar l(L), r(R);
    // A nil operand is first initialized to the other operand's type, then handled like any other
    // value of that type.
    if (L.type == DT_NIL) l.Init(R.type);
    if (R.type == DT_NIL) r.Init(L.type);
    if (l.type == DT_STRING) {
        if (r.type != DT_STRING && r.type != DT_CHAR) throw typeError("cant add srings and numbers");
        return joinedBytes(l, r);
    }
    if (r.type == DT_STRING) {
        if (l.type != DT_CHAR) throw typeError("cant add srings and numbers");
        // A character plus a string puts the character's first byte in front of the string's
        // bytes.
        return stringOf(std::string(1, l.getstr()[0]) + bytesOf(r));
    }
    // chars counts character operands, which are replaced by their signed byte codes. Two
    // characters give a byte result: 'a' + 'b' is 97 + 98 = 195, and two codes of -1 give -2 &
    // 0xFF = 254.
    int chars = 0;
    if (l.type == DT_CHAR) {
        l = codeOf(l);
        ++chars;
    }
    if (r.type == DT_CHAR) {
        r = codeOf(r);
        ++chars;
    }
    if (l.type == DT_FLOAT || r.type == DT_FLOAT) return DataVar(l.toFloat() + r.toFloat());
    const long long sum = wrapAdd(l.toInt64(), r.toInt64());
    if (chars == 2) return DataVar(static_cast<long long>(static_cast<u64>(sum) & 0xFF));
    return DataVar(sum);
}

DataVar operator-(const DataVar& L, const DataVar& R) {
    if (plainNumbers(L, R)) {
        if (L.type == DT_FLOAT || R.type == DT_FLOAT) return DataVar(L.toFloat() - R.toFloat());
        return DataVar(wrapSub(L.toInt64(), R.toInt64()));
    }
    // Unlike +, a nil operand is an error here, and character codes are not masked to a byte.
    checkNil(L, R, "Uninitialized Variable");
    const DataVar l = L.type == DT_CHAR ? codeOf(L) : L;
    const DataVar r = R.type == DT_CHAR ? codeOf(R) : R;
    // A string on the right is read as a number when the left is an integer or a float. Only a
    // left operand that is neither ends in the type error.
    if (l.type == DT_INT) {
        if (r.type == DT_FLOAT) return DataVar(l.toFloat() - r.toFloat());
        return DataVar(wrapSub(l.toInt64(), r.toInt64()));
    }
    if (l.type == DT_FLOAT) return DataVar(l.toFloat() - r.toFloat());
    throw typeError("Must be number value for this op.");
}

// The first n bytes of the string's C text, n being the count's low 32 bits taken as unsigned.
static DataVar stringPrefix(const DataVar& s, const DataVar& count) {
    // A count of -1 has low 32 bits 4294967295.
    const unsigned n = static_cast<unsigned>(static_cast<u64>(count.toInt64()));
    return BuildStr(s.getstr(), n);
}

DataVar operator*(const DataVar& l, const DataVar& r) {
    checkNil(l, r, "Uninitialized variable");
    // A string and an integer in either order give a prefix of the string, not a repetition.
    if (l.type == DT_STRING && r.type == DT_INT) return stringPrefix(l, r);
    if (l.type == DT_INT && r.type == DT_STRING) return stringPrefix(r, l);
    checkNumbers(l, r);
    if (l.type == DT_FLOAT || r.type == DT_FLOAT) return DataVar(l.toFloat() * r.toFloat());
    return DataVar(wrapMul(l.toInt64(), r.toInt64()));
}

DataVar operator/(const DataVar& l, const DataVar& r) {
    checkNil(l, r, "Uninitialized variable");
    checkNumbers(l, r);
    // A zero divisor is checked as a double, so a float division never yields an infinity from
    // zero.
    if (l.type == DT_FLOAT || r.type == DT_FLOAT) {
        const double d = r.toFloat();
        if (d == 0) throw typeError("Divide by zero.");
        return DataVar(l.toFloat() / d);
    }
    const long long d = r.toInt64();
    if (d == 0) throw typeError("Divide by zero.");
    return DataVar(quotient(l.toInt64(), d));
}

DataVar operator%(const DataVar& l, const DataVar& r) {
    checkNil(l, r, "Uninitialized variable");
    checkNumbers(l, r);
    // A float operand is refused even when its value is whole, such as 7.0.
    if (l.type == DT_FLOAT) throw typeError("Left operand not an integer for modulo op.");
    if (r.type == DT_FLOAT) throw typeError("Right operand not an integer for modulo op.");
    const long long d = r.toInt64();
    if (d == 0) throw typeError("Divide by zero.");
    return DataVar(remainder64(l.toInt64(), d));
}

// ------------------------------------------------------------------ bitwise (32-bit)

DataVar operator&(const DataVar& l, const DataVar& r) { return DataVar(l.toInt32() & r.toInt32()); }
// The bitwise operators work on 32-bit values from toInt32, so higher bits of a 64-bit integer are
// dropped.
DataVar operator|(const DataVar& l, const DataVar& r) { return DataVar(l.toInt32() | r.toInt32()); }
DataVar operator^(const DataVar& l, const DataVar& r) { return DataVar(l.toInt32() ^ r.toInt32()); }

DataVar operator<<(const DataVar& l, int n) {
    // The shift count is masked to 0..31, and the shift is done on unsigned bits. For example, 1
    // << 33 gives 2, and bits pushed past bit 31 are lost.
    return DataVar(static_cast<int>(static_cast<std::uint32_t>(l.toInt32()) << (n & 31)));
}

// A right shift of a negative value keeps the sign: -8 >> 1 gives -4.
DataVar operator>>(const DataVar& l, int n) { return DataVar(l.toInt32() >> (n & 31)); }

DataVar operator<<(const DataVar& l, const DataVar& r) {
    const int value = l.toInt32();
    // The count is read as a 64-bit integer and then masked to 0..31, like the int form.
    return DataVar(static_cast<int>(static_cast<std::uint32_t>(value) << (r.toInt64() & 31)));
}

DataVar operator>>(const DataVar& l, const DataVar& r) {
    const int value = l.toInt32();
    return DataVar(value >> (r.toInt64() & 31));
}

// ------------------------------------------------------------------ comparisons and logic

int operator<(const DataVar& l, const DataVar& r) { return l.toFloat() < r.toFloat() ? 1 : 0; }
// Every comparison reads both operands as floats, so strings compare by their numeric reading.
// Integers above 2^53 can round to the same double and compare equal.
int operator<=(const DataVar& l, const DataVar& r) { return l.toFloat() <= r.toFloat() ? 1 : 0; }
int operator>(const DataVar& l, const DataVar& r) { return l.toFloat() > r.toFloat() ? 1 : 0; }
int operator>=(const DataVar& l, const DataVar& r) { return l.toFloat() >= r.toFloat() ? 1 : 0; }
int operator==(const DataVar& l, const DataVar& r) { return l.toFloat() == r.toFloat() ? 1 : 0; }
int operator!=(const DataVar& l, const DataVar& r) { return l.toFloat() != r.toFloat() ? 1 : 0; }

// Both operands are evaluated before the call, as an overloaded && or || does not short-circuit.
int operator&&(const DataVar& l, const DataVar& r) { return l.isTrue() && r.isTrue() ? 1 : 0; }
int operator||(const DataVar& l, const DataVar& r) { return l.isTrue() || r.isTrue() ? 1 : 0; }

// ------------------------------------------------------------------ mixed forms

DataVar operator+(const DataVar& l, char c) {
    // A number plus a character adds the character's signed byte: 10 + 'A' gives 75. Any other
    // left type gives a default value.
    if (isNumber(l)) return DataVar(wrapAdd(l.toInt64(), static_cast<signed char>(c)));
    if (l.type == DT_STRING) return stringOf(bytesOf(l) + c);
    return DataVar();
}

DataVar operator+(char c, const DataVar& r) {
    if (isNumber(r)) return DataVar(wrapAdd(r.toInt64(), static_cast<signed char>(c)));
    if (r.type == DT_STRING) return stringOf(c + bytesOf(r));
    return DataVar();
}

DataVar operator+(const DataVar& l, const char* s) {
    l.getstr();
    // A null s is read as empty, and s ends at its first NUL.
    return stringOf(bytesOf(l) + (s ? s : ""));
}

DataVar operator+(const char* s, const DataVar& r) {
    r.getstr();
    return stringOf((s ? s : "") + bytesOf(r));
}

// Adds through toInt64 whatever the operand's type, with no type check.
DataVar operator+(const DataVar& l, long long n) { return DataVar(wrapAdd(l.toInt64(), n)); }
DataVar operator+(long long n, const DataVar& r) { return DataVar(wrapAdd(n, r.toInt64())); }
DataVar operator+(const DataVar& l, int n) { return l + static_cast<long long>(n); }
DataVar operator+(int n, const DataVar& r) { return static_cast<long long>(n) + r; }

DataVar operator-(double d, const DataVar& r) { return DataVar(DataVar(d).toFloat() - r.toFloat()); }
DataVar operator-(const DataVar& l, double d) { return DataVar(l.toFloat() - DataVar(d).toFloat()); }
// The int and long long forms go through the DataVar operator-, so characters, nil and strings are
// handled as there.
DataVar operator-(int n, const DataVar& r) { return DataVar(n) - r; }
DataVar operator-(const DataVar& l, int n) { return l - DataVar(n); }
DataVar operator-(const DataVar& l, long long n) { return l - DataVar(n); }

// ------------------------------------------------------------------ unary and compound members

DataVar DataVar::operator-() const {
    onlynumber();
    if (type == DT_FLOAT) return DataVar(-toFloat());
    // Negation wraps, so -INT64_MIN stays INT64_MIN.
    return DataVar(wrapSub(0, toInt64()));
}

DataVar& DataVar::operator+=(const DataVar& r) {
    sametype(r);
    // A numeric value delegates to operator+, including its character and float rules.
    if (isNumber(*this)) return *this = *this + r;
    if (type == DT_STRING) {
        if (!text || capacity == 0) {
            // No text of its own: the value becomes the other's bytes.
            const std::string theirs = bytesOf(r);
            setText(theirs.data(), static_cast<unsigned>(theirs.size()), DT_STRING);
            return *this;
        }
        // The other value's length is used only when it has text; otherwise nothing is appended.
        return appendBytes(r.text, r.text ? r.len : 0);
    }
    throw typeError("wrong type for += operation");
}

DataVar& DataVar::operator+=(long long n) {
    if (isNumber(*this)) return *this = wrapAdd(toInt64(), n);
    if (type == DT_STRING) {
        // A string takes one byte, the number's low 8 bits: += 321 appends byte 65, 'A'.
        const char c = static_cast<char>(static_cast<u64>(n) & 0xFF);
        return appendBytes(&c, 1);
    }
    throw typeError("+= not correct type.");
}

DataVar& DataVar::operator-=(const DataVar& r) {
    nonil();
    r.nonil();
    return *this = *this - r;
}

DataVar& DataVar::operator*=(const DataVar& r) {
    nonil();
    r.nonil();
    return *this = *this * r;
}

DataVar& DataVar::operator/=(const DataVar& r) {
    nonil();
    r.nonil();
    return *this = *this / r;
}

DataVar& DataVar::operator%=(const DataVar& r) {
    nonil();
    r.nonil();
    return *this = *this % r;
}

void DataVar::incdec(int step) {
    // Only integers and floats change; other types are left as they are.
    if (type == DT_INT)
        *this = wrapAdd(toInt64(), step);
    else if (type == DT_FLOAT)
        *this = toFloat() + step;
}
