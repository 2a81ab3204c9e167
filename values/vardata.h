// DataVar, the script scalar: text plus a byte length plus a type letter; its builders and operators.
//
// Integers are held as decimal text of a signed 64-bit value, floats as "%20.32f" text of the value clamped by
// limit_flt, characters as one byte, strings as byte-exact bytes (NUL bytes included, followed by a NUL wherever the
// value is built or assigned). Numbers are read and written independent of the process locale. The integer and float
// readings of the text are kept beside it once made (a value built from a number has them from the start), so a
// number is not parsed again; every change of the text through the value's operations drops them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <new>

#include "values/strng.h"
#include "values/varobj.h"

class DataVar : public Strng, public VarObj {
    // Which readings of the text keptInt_ and keptFloat_ hold (kIntKept, kFloatKept); 0 after any text change.
    // Declared first, so that with len it fills the room left after VarObj's fields.
    mutable unsigned char kept_ = 0;

public:
    unsigned len = 0;  // the byte length; authoritative for strings

    DataVar();
    DataVar(const DataVar& o);
    DataVar(DataVar&& o) noexcept;  // takes o's buffer; o is left nil without text
    DataVar(char c);
    DataVar(int v);
    DataVar(long v);
    DataVar(long long v);
    DataVar(unsigned v);
    DataVar(unsigned long v);
    DataVar(unsigned long long v);
    DataVar(double v);
    DataVar(const char* s);  // a null s gives a string without text
    DataVar(const BinArray& b);
    DataVar(const subStr& v);
    DataVar(FILE* f);
    ~DataVar() override;

    DataVar& operator=(const DataVar& o);
    DataVar& operator=(DataVar&& o);  // as the copy, taking over o's heap buffer; o is left nil without text
    DataVar& operator=(const char* s);
    DataVar& operator=(char c);
    DataVar& operator=(int v);
    DataVar& operator=(long v);
    DataVar& operator=(long long v);
    DataVar& operator=(unsigned v);
    DataVar& operator=(unsigned long v);
    DataVar& operator=(unsigned long long v);
    DataVar& operator=(double v);
    DataVar& operator=(const BinArray& b);
    DataVar& operator=(const subStr& v);  // a type other than c, d, f, i, s: "Cannot change types here."
    DataVar& operator=(FILE* f);

    // ---- overrides of Strng's virtual operations
    void Concat(unsigned l1, const char* s1, unsigned l2, const char* s2) override;  // byte-exact; type string
    void Init() override;  // no text, nil, length 0, nothing freed (fresh objects only)
    void DeAllocate() override;
    void Clear() override;
    void clear() override;  // empty text, nil, length 0 (also VarObj::clear)
    // Room for n bytes; a text the value does not own is copied whole (all len bytes), never cut at a NUL or at n.
    bool reserve(unsigned n) override;
    void resize(unsigned n) override;
    int chop() override;
    DataVar& chomp() override;
    DataVar& trim() override;
    DataVar& Trim() override;
    DataVar& TrimLeft() override;
    DataVar& TrimRight() override;
    // The text operations of Strng that shorten the text in place also bring the byte length down to it, so no
    // stale bytes after the new end are kept as part of the value; so do the text assignments that reach a value
    // through its Strng side (assign, setstr, format_v), which make it a string of the text's C length.
    Strng& assign(const char* s) override;
    void setstr(char* p) override;
    DataVar& TrimWhite() override;
    DataVar& internal_trim(int mode);
    Strng split(int sep);  // the first field; the value keeps the rest, as a string
    DataVar& fill(const char* pattern, int n) override;
    DataVar& append(const char* s, int n = 0) override;
    DataVar& replace(unsigned pos, unsigned len, const char* repl) override;
    DataVar& replace(const char* old, const char* repl) override;
    DataVar& replace(unsigned pos, unsigned len, Strng repl) override;
    DataVar& replace(const char* old, Strng repl) override;
    DataVar& format(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    // Appends text formatted by the run-time printf rules (numbers independent of the locale).
    DataVar& appendformat(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    DataVar& readfile(FILE* f) override;  // the bytes from the current position to the end
    DataVar& readline(FILE* f) override;
    // The bytes of the heap buffer a copy of the value holds: 0 when its text fits inside the object, or it has none.
    std::size_t copyHeapBytes() const;
    unsigned size() const override { return len; }
    unsigned Size() const override { return len; }
    unsigned length() const override { return len; }
    unsigned Length() const override { return len; }

    void vfunction() override {}

    // Value objects are made in blocks that, once freed, are kept for the next one (up to a bound), so values made
    // and dropped at every step of a loop do not go through the general allocator each time.
    static void* operator new(std::size_t n);
    static void* operator new(std::size_t n, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, std::size_t n) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;

    // ---- resetting
    void Init(DataType t);  // the initial value of type t (see vardata.cpp)

    // ---- length and bytes
    void setlen(unsigned n);  // no text: "Invalid  element"; n not below the capacity: "Length parameter exceeds allocation."
    void pop(int n);          // shortens the length by n, not below 0
    // Byte i of a string or character, writable; grows the value when i lies at or past its end.
    char* operator[](unsigned i);

    DataVar& operator+=(const char* s);
    DataVar& operator+=(const BinArray& b);
    // Appends n bytes in place (the value becomes a string); the buffer grows by half its size at a time, so a
    // text built by appending costs time in proportion to its length.
    DataVar& appendBytes(const char* bytes, unsigned n);
    DataVar& push(const DataVar& o);

    long find(const char* pat, int start = 0) const;
    long find_last_of(const char* pat) const;
    subStr operator()(unsigned pos, unsigned n);
    DataVar substr(unsigned pos, unsigned n) const;

    // ---- type guards
    void sametype(const DataVar& o) const;  // "not same type"
    void onlynumber() const;                // "must use number type here"
    void nostring() const;                  // "cant use string type here"
    void nonil() const;                     // "cant use nil type here"
    void onlystring() const;                // "must use string type here"

    // The 32-bit (atol) reading of the text written with the digits given (their count is the base).
    DataVar nbr_base(const char* digits) const;

    // Clamps a float to magnitudes between 2^-100 and 2^100 (0 and NaN pass).
    static double limit_flt(double x);

    // ---- readings of the text (up to its first NUL); no text: "Invalid  element"
    long long toInt64() const;  // leading blanks, sign, decimal digits; saturates at the extremes
    int toInt32() const;        // the low 32 bits of toInt64
    double toFloat() const;     // decimal only, independent of the locale
    bool isTrue() const;        // the low 32 bits of toInt64 are not zero

    // ---- unary and compound operators
    DataVar operator-() const;
    DataVar& operator+=(const DataVar& r);
    DataVar& operator+=(long long n);
    DataVar& operator+=(int n) { return *this += static_cast<long long>(n); }
    DataVar& operator-=(const DataVar& r);
    DataVar& operator*=(const DataVar& r);
    DataVar& operator/=(const DataVar& r);
    DataVar& operator%=(const DataVar& r);
    void incdec(int step);  // ++ and --: integers and floats only

protected:
    void textEdited() override { kept_ = 0; }

private:
    static constexpr unsigned char kIntKept = 1, kFloatKept = 2;
    mutable long long keptInt_ = 0;
    mutable double keptFloat_ = 0;

    void setText(const char* bytes, unsigned n, DataType t);  // byte-exact replace, NUL after
    // A new owned buffer for an n-byte text (24 bytes of room more, inside the object when that fits), holding the
    // first keep bytes at from and zeros after them.
    void freshBuffer(unsigned n, const char* from, unsigned keep);
    [[gnu::noinline]] void setTextFromCopy(const char* bytes, unsigned n, DataType t);
    void setInteger(long long v);  // the integer's text, with both readings kept
    void copyReadings(const DataVar& o);
    void growTo(unsigned n);  // room for n bytes, keeping all len bytes (NUL bytes included)
    void afterTextEdit();      // type string, length = C length
};

// New string values.
DataVar BuildStr(char c, unsigned n);
DataVar BuildStr(Strng s);
DataVar BuildStr(const char* s);
DataVar BuildStr(const char* s, unsigned n);                  // the first min(strlen(s), n) bytes
DataVar BuildStr(const char* data, unsigned pos, unsigned n);  // n raw bytes from data + pos

// ---- two-operand operators on scalars (they never change their operands)
DataVar operator+(const DataVar& l, const DataVar& r);
DataVar operator-(const DataVar& l, const DataVar& r);
DataVar operator*(const DataVar& l, const DataVar& r);
DataVar operator/(const DataVar& l, const DataVar& r);
DataVar operator%(const DataVar& l, const DataVar& r);
DataVar operator&(const DataVar& l, const DataVar& r);
DataVar operator|(const DataVar& l, const DataVar& r);
DataVar operator^(const DataVar& l, const DataVar& r);
DataVar operator<<(const DataVar& l, const DataVar& r);
DataVar operator>>(const DataVar& l, const DataVar& r);
DataVar operator<<(const DataVar& l, int n);
DataVar operator>>(const DataVar& l, int n);

// Comparisons of the float readings: 1 or 0 (a NaN makes all false but !=).
int operator<(const DataVar& l, const DataVar& r);
int operator<=(const DataVar& l, const DataVar& r);
int operator>(const DataVar& l, const DataVar& r);
int operator>=(const DataVar& l, const DataVar& r);
int operator==(const DataVar& l, const DataVar& r);
int operator!=(const DataVar& l, const DataVar& r);
int operator&&(const DataVar& l, const DataVar& r);
int operator||(const DataVar& l, const DataVar& r);

// Mixed forms.
DataVar operator+(const DataVar& l, char c);
DataVar operator+(char c, const DataVar& r);
DataVar operator+(const DataVar& l, const char* s);
DataVar operator+(const char* s, const DataVar& r);
DataVar operator+(const DataVar& l, long long n);
DataVar operator+(long long n, const DataVar& r);
DataVar operator+(const DataVar& l, int n);  // as long long
DataVar operator+(int n, const DataVar& r);
DataVar operator-(double d, const DataVar& r);
DataVar operator-(const DataVar& l, double d);
DataVar operator-(int n, const DataVar& r);
DataVar operator-(const DataVar& l, int n);
DataVar operator-(const DataVar& l, long long n);
