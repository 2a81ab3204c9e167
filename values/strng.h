// Strng, the system's own NUL-terminated text class; subStr, a view of a stretch of one; StrngTypeException.
//
// A Strng with a non-zero capacity owns its buffer (8 bytes larger than asked, zero-filled when made). A Strng with
// capacity 0 and a non-null text refers to a text it does not own: it never frees it, and the first operation that
// needs room copies it into an owned buffer. An owned buffer of at most kInlineBytes bytes lies inside the object
// (text points to it), so short texts cost no heap allocation; capacity is the same either way. Lengths are those
// of C texts (up to the first NUL); byte-exact lengths are DataVar's business.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "values/small_copy.h"

class Strng;

// The error of every string failure; message points to a static text.
struct StrngTypeException {
    const char* message;
    explicit StrngTypeException(const char* text) : message(text) {}
};

// A view of a stretch of a Strng, through which the stretch is read or replaced. Owns and copies nothing.
class subStr {
public:
    unsigned pos;
    unsigned len;
    Strng* owner;

    // The stretch from pos for len characters, clamped to the owner's text.
    subStr(Strng* owner, unsigned pos, unsigned len);

    // Replace the stretch in the owner by the text.
    subStr& operator=(const char* text);
    subStr& operator=(const Strng& text);
    subStr& operator=(const subStr& other);

    // The owner's text becomes its first pos characters, repl and the rest after the stretch.
    void Assemble(const char* repl);
};

class Strng {
public:
    char* text = nullptr;
    unsigned capacity = 0;

    Strng();
    Strng(const char* s);
    Strng(const Strng& o);
    Strng(char c);
    Strng(char c, unsigned n);
    Strng(int v);
    Strng(long long v);
    Strng(double v);
    Strng(const char* s, unsigned n);                // the first n characters; s shorter: "access beyond string"
    Strng(const char* s, unsigned pos, unsigned n);  // n characters from pos; empty when s is null or too short
    Strng(const subStr& v);

    Strng& operator=(const char* s);
    Strng& operator=(const Strng& o);
    Strng& operator=(char c);
    Strng& operator=(int v);
    Strng& operator=(long long v);
    Strng& operator=(double v);
    Strng& operator=(FILE* f);
    Strng& operator=(const subStr& v);

    // ---- virtual operations, in their slot order
    virtual void Allocate(unsigned n);  // make room for n bytes (see the contract above); never shrinks
    virtual void DeAllocate();           // free an owned buffer: no text, capacity 0
    virtual void Concat(unsigned l1, const char* s1, unsigned l2, const char* s2);
    virtual void Init();                 // no text, capacity 0, nothing freed (fresh objects only)
    virtual Strng& assign(const char* s);
    virtual unsigned StrLen() const;     // 0 when there is no text
    virtual ~Strng();
    virtual void Clear();                // zero-fill an owned buffer
    virtual void clear();
    virtual void resize(unsigned n);
    virtual void setstr(char* p);        // adopt a heap text (new[]) as owned
    virtual bool reserve(unsigned n);
    virtual int chop();
    virtual Strng& chomp();
    virtual Strng& trim();
    virtual Strng& Trim();
    virtual Strng& TrimLeft();
    virtual Strng& TrimRight();
    virtual Strng& TrimWhite();
    virtual Strng& fill(const char* pattern, int n);
    virtual Strng& append(const char* s, int n = 0);
    virtual Strng& replace(unsigned pos, unsigned len, const char* repl);
    virtual Strng& replace(const char* old, const char* repl);
    virtual Strng& replace(unsigned pos, unsigned len, Strng repl);
    virtual Strng& replace(const char* old, Strng repl);
    virtual Strng& format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    virtual Strng& appendformat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    virtual Strng& readfile(FILE* f);
    virtual Strng& readline(FILE* f);
    virtual unsigned size() const;       // the string must have text
    virtual unsigned Size() const;
    virtual unsigned length() const;
    virtual unsigned Length() const;

    // The text; "Invalid  element" when there is none.
    char* getstr() const {
        if (!text) throw StrngTypeException("Invalid  element");
        return text;
    }

    Strng& format_v(const char* fmt, va_list ap);

    bool operator!() const { return size() == 0; }
    char* operator[](unsigned i);        // "Bad Strng index." without text or past the length
    unsigned Offset(const char* p) const;

    Strng& operator+=(char c);
    Strng& operator+=(const char* s);
    Strng& operator+=(const Strng& s);

    Strng& reverse();
    Strng& lower();
    Strng& upper();
    Strng& narrow();
    Strng& internal_trim(int mode);      // mode 0 to 7; others: "invalid trim() argument."
    Strng split(int sep);

    long find(const char* pat, long start = 0) const;
    long find_last_of(const char* pat) const;

    Strng Left(unsigned n) const;
    Strng Mid(unsigned pos, unsigned n) const;
    Strng Right(unsigned n) const;
    subStr operator()(unsigned pos, unsigned len);

    // The largest owned buffer kept inside the object: room for a 36-character text (a capacity of 24 more than the
    // length, as DataVar asks), so integers and most floats' texts fit, and a list item stays in a 128-byte block.
    static constexpr unsigned kInlineBytes = 60;

protected:
    friend class subStr;
    bool isInline() const { return text == inline_; }
    bool ownsHeap() const { return capacity != 0 && text != inline_; }
    bool insideOwnText(const char* p) const;  // p points into the text's buffer (owned or shared)
    // Makes the owned buffer one of cap bytes: the first keep bytes copied from from (which may be the current
    // text), the rest zero; the old owned buffer is freed. Beyond kMaxBuffer: "Memory Allocation Error.".
    void rebuffer(unsigned cap, const char* from, unsigned keep);
    // rebuffer's short case, inlined: the object holds no heap buffer, cap is at most kInlineBytes, and the keep
    // bytes at from lie outside the object.
    void rebufferInline(unsigned cap, const char* from, unsigned keep) {
        std::memset(inline_, 0, kInlineBytes);
        copySmall(inline_, from, keep);
        text = inline_;
        capacity = cap;
    }
    // Takes over o's text: o's heap buffer is moved over, an inline text is copied; o is left without text.
    void takeText(Strng& o) noexcept;
    // Called after the text's bytes were changed in place, so what is derived from them can be dropped.
    virtual void textEdited() {}

private:
    char inline_[kInlineBytes];
};

// The empty text, owned; empty results are copied from it.
extern const Strng NULL_STRING;

Strng MakeStr(const char* s, unsigned n);
Strng MakeStr(char c, unsigned n);
Strng MakeStr(const char* s, unsigned pos, unsigned n);

Strng operator+(const Strng& a, char c);
Strng operator+(char c, const Strng& b);
Strng operator+(const char* a, const Strng& b);
Strng operator+(const Strng& a, const char* b);
Strng operator+(const Strng& a, const Strng& b);
