// DataVar: construction, assignment, byte access, appending, text operations, pieces, guards and BuildStr.
#include "values/vardata.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "values/fileaccess.h"
#include "values/memory_failure.h"
#include "values/longint.h"
#include "values/small_copy.h"

namespace {

// The largest byte count a value holds; byte access beyond it is refused rather than allocated.
constexpr unsigned kMaxBytes = 1u << 28;

VarTypeException typeError(const char* text) { return VarTypeException(text); }

// The freed value blocks kept for reuse, linked through their first bytes. Under AddressSanitizer every block goes
// back to the heap, so a use after free is still caught.
struct FreeBlock {
    // A freed block reuses its own first bytes as the link to the next kept block.
    FreeBlock* next;
};
// Only plain values come here: list and hash items have arenas of their own (values/item_arena.h), which lay out large
// containers in few pages, while this list serves the short-lived values of expressions at the least cost.
constexpr std::size_t kBlockSize = 120;  // a DataVar; 128 bytes with the heap's own header
// At most this many freed blocks wait for reuse. Any block freed beyond that count goes back to
// the heap.
constexpr unsigned kKeptBlocks = 4096;
#ifdef __SANITIZE_ADDRESS__
constexpr bool kReuseBlocks = false;
#else
constexpr bool kReuseBlocks = true;
#endif
// The head of the kept-block list, shared by every DataVar. freeBlockCount counts the blocks in
// the list.
FreeBlock* freeBlocks = nullptr;
unsigned freeBlockCount = 0;

}  // namespace

void* DataVar::operator new(std::size_t n) {
    // Every small request gets a full kBlockSize block, so any kept block can serve any later
    // small request. Larger requests go straight to the heap.
    if (!kReuseBlocks || n > kBlockSize) return ::operator new(n);
    if (FreeBlock* b = freeBlocks) {
        freeBlocks = b->next;
        --freeBlockCount;
        return b;
    }
    return ::operator new(kBlockSize);
}

void* DataVar::operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        // The throwing form's bad_alloc becomes a null result.
        return operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void DataVar::operator delete(void* p, std::size_t n) noexcept {
    // The size n shows which path operator new took. A block of at most kBlockSize came from the
    // kept list or was allocated at kBlockSize bytes, so it can rejoin the list.
    if (kReuseBlocks && p && n <= kBlockSize && freeBlockCount < kKeptBlocks) {
        auto* b = static_cast<FreeBlock*>(p);
        b->next = freeBlocks;
        freeBlocks = b;
        ++freeBlockCount;
        return;
    }
    ::operator delete(p);
}

// Reached when a constructor throws after the nothrow new. It hands the block back as a
// DataVar-sized one, as that new gave it out.
void DataVar::operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p, sizeof(DataVar)); }

VarTypeException::VarTypeException(const char* text) {
    // At most sizeof message - 1 bytes are copied, and the last byte is always set to NUL. A null
    // text gives an empty message.
    std::strncpy(message, text ? text : "", sizeof message - 1);
    message[sizeof message - 1] = '\0';
}

// ------------------------------------------------------------------ internals

// True when p lies inside the buffer of the value (owned or shared), so copying from it must go through a copy.
static bool insideBuffer(const char* p, const char* text, unsigned span) {
    if (!p || !text) return false;
    const auto at = reinterpret_cast<std::uintptr_t>(p), start = reinterpret_cast<std::uintptr_t>(text);
    // The end is inclusive: with text at 1000 and span 40, a p of 1040 still counts as inside.
    return at >= start && at - start <= span;
}

void DataVar::setText(const char* bytes, unsigned n, DataType t) {
    if (n > kMaxBytes) throw StrngTypeException(kMemoryAllocationError);
    // An owned buffer spans its capacity. A shared text (capacity 0) spans its len bytes and its
    // NUL.
    if (insideBuffer(bytes, text, capacity > len ? capacity : len + 1)) {
        setTextFromCopy(bytes, n, t);
        return;
    }
    // An owned buffer is reused only while n+16 stays below its capacity. With capacity 40, n = 23
    // (39) reuses it, and n = 24 gets a fresh 48-byte buffer. A shared text always gets a fresh
    // buffer, so it is never written.
    if (!text || capacity == 0 || n + 16 >= capacity) {
        // A fresh buffer holding the bytes, zero after them; the old bytes are replaced, so they are not copied.
        freshBuffer(n, bytes, bytes ? n : 0);
    } else if (bytes) {
        if (n <= kInlineBytes)
            copySmall(text, bytes, n);
        else
            std::memcpy(text, bytes, n);
    } else {
        // With null bytes the value becomes n zero bytes.
        std::memset(text, 0, n);
    }
    text[n] = '\0';
    len = n;
    type = t;
    // Cached number readings no longer match the new bytes.
    kept_ = 0;
}

void DataVar::freshBuffer(unsigned n, const char* from, unsigned keep) {
    // The inline buffer is used only when no heap buffer is held, because rebufferInline frees
    // nothing. n = 36 gives capacity 60 inside the object, and n = 37 gives a 61-byte heap buffer.
    if (n + 24 <= kInlineBytes && !ownsHeap())
        rebufferInline(n + 24, from, keep);
    else
        rebuffer(n + 24, from, keep);
}

void DataVar::setTextFromCopy(const char* bytes, unsigned n, DataType t) {
    const std::string copy(bytes, n);  // the bytes lie in the buffer that setText may replace
    setText(copy.data(), n, t);
}

void DataVar::setInteger(long long v) {
    char digits[kInt64TextMax];
    const unsigned n = writeInt64Text(digits, v);
    // At most a sign and 19 digits. Said to the optimiser, which otherwise warns of setText's copies for longer
    // texts reading past the array (they are not reached).
    if (n >= sizeof digits) __builtin_unreachable();
    setText(digits, n, DT_INT);
    // Keeping both readings lets toInt64 and toFloat answer without parsing the digits.
    keptInt_ = v;
    keptFloat_ = static_cast<double>(v);  // the correctly rounded reading of the decimal text, as readFloat gives
    kept_ = kIntKept | kFloatKept;
}

void DataVar::growTo(unsigned n) {
    // Growth happens only when n does not fit below the capacity. A shared text has capacity 0, so
    // it always proceeds.
    if (text && n < capacity) return;
    if (n > kMaxBytes) throw StrngTypeException(kMemoryAllocationError);
    const unsigned newCapacity = n + 8;
    if (!text)
        rebuffer(newCapacity, nullptr, 0);
    else if (capacity != 0)
        rebuffer(newCapacity, text, capacity);
    else
        rebuffer(newCapacity, text, len < newCapacity - 1 ? len : newCapacity - 1);  // a shared text of len bytes
}

// Strng's edits work on the C text, so len is recounted up to the first NUL. Bytes after an
// embedded NUL drop out, and the value becomes a string.
void DataVar::afterTextEdit() {
    type = DT_STRING;
    len = StrLen();
    kept_ = 0;
}

// Copies o's readings when this value's text reads as o's does: its C text ends within the len bytes copied.
void DataVar::copyReadings(const DataVar& o) {
    // A shared text has capacity 0, so it never passes the capacity test. Readings are only copied
    // when o's byte at len is a NUL inside its buffer.
    if (o.kept_ == 0 || o.capacity <= o.len || o.text[o.len] != '\0') return;
    kept_ = o.kept_;
    keptInt_ = o.keptInt_;
    keptFloat_ = o.keptFloat_;
}

// ------------------------------------------------------------------ construction

DataVar::DataVar() : VarObj(DT_NIL) {}

std::size_t DataVar::copyHeapBytes() const {
    // 0 means the copy fits inline: len+24 is at most kInlineBytes, that is len up to 36.
    if (!text || len <= kInlineBytes - 24) return 0;
    return static_cast<std::size_t>(len) + 24;  // the room setText gives a text
}

DataVar::DataVar(const DataVar& o) : Strng(), VarObj(o.type) {
    if (!o.text) return;
    // A short text goes straight into the inline buffer, skipping setText's checks. The type
    // already came from VarObj(o.type).
    if (o.copyHeapBytes() == 0) {
        rebufferInline(o.len + 24, o.text, o.len);
        len = o.len;
    } else {
        setText(o.text, o.len, o.type);
    }
    copyReadings(o);
}

// The length, type and readings are taken before takeText, and o is then left as a nil value
// without text.
DataVar::DataVar(DataVar&& o) noexcept
    : Strng(), VarObj(o.type), kept_(o.kept_), len(o.len), keptInt_(o.keptInt_), keptFloat_(o.keptFloat_) {
    takeText(o);
    o.len = 0;
    o.type = DT_NIL;
    o.kept_ = 0;
}

DataVar::DataVar(char c) { setText(&c, 1, DT_CHAR); }
DataVar::DataVar(int v) { *this = v; }
DataVar::DataVar(long v) { *this = static_cast<long long>(v); }
DataVar::DataVar(long long v) { *this = v; }
DataVar::DataVar(unsigned v) { *this = static_cast<long long>(v); }
DataVar::DataVar(unsigned long v) { *this = v; }
DataVar::DataVar(unsigned long long v) { *this = v; }
DataVar::DataVar(double v) { *this = v; }

// A null s leaves a string value with no text.
DataVar::DataVar(const char* s) {
    type = DT_STRING;
    if (s) setText(s, static_cast<unsigned>(std::strlen(s)), DT_STRING);
}

DataVar::DataVar(const BinArray& b) { *this = b; }

DataVar::DataVar(const subStr& v) {
    // A stretch of a text-less owner gives null bytes, which setText turns into an empty owned
    // text.
    const char* from = v.owner && v.owner->text ? v.owner->text + v.pos : nullptr;
    setText(from, from ? v.len : 0, DT_STRING);
}

DataVar::DataVar(FILE* f) { readfile(f); }

DataVar::~DataVar() = default;

// ------------------------------------------------------------------ assignment

DataVar& DataVar::operator=(const DataVar& o) {
    if (this == &o) return *this;
    if (o.text) {
        setText(o.text, o.len, o.type);
        copyReadings(o);
    } else {
        // A text-less source still leaves this value with an empty owned text of the source's
        // type.
        setText("", 0, o.type);
    }
    return *this;
}

DataVar& DataVar::operator=(DataVar&& o) {
    if (this == &o) return *this;
    // An inline text lives inside o and a shared text is not o's to give away, so only a heap
    // buffer is moved.
    if (!o.ownsHeap()) return *this = static_cast<const DataVar&>(o);  // an inline or shared text is copied
    takeText(o);
    len = o.len;
    type = o.type;
    kept_ = o.kept_;
    keptInt_ = o.keptInt_;
    keptFloat_ = o.keptFloat_;
    o.len = 0;
    o.type = DT_NIL;
    o.kept_ = 0;
    return *this;
}

DataVar& DataVar::operator=(const char* s) {
    // Assigning the value's own text only retypes it; len and readings stay as they are.
    if (s && s == text) {
        type = DT_STRING;
        return *this;
    }
    setText(s ? s : "", s ? static_cast<unsigned>(std::strlen(s)) : 0, DT_STRING);
    return *this;
}

DataVar& DataVar::operator=(char c) {
    setText(&c, 1, DT_CHAR);
    return *this;
}

DataVar& DataVar::operator=(int v) {
    setInteger(v);
    return *this;
}

DataVar& DataVar::operator=(long v) { return *this = static_cast<long long>(v); }

DataVar& DataVar::operator=(long long v) {
    setInteger(v);
    return *this;
}

DataVar& DataVar::operator=(unsigned v) { return *this = static_cast<long long>(v); }

// Unsigned values beyond the 64-bit signed range keep their two's complement bits, as a 64-bit integer slot would.
DataVar& DataVar::operator=(unsigned long v) { return *this = static_cast<long long>(v); }
DataVar& DataVar::operator=(unsigned long long v) { return *this = static_cast<long long>(v); }

DataVar& DataVar::operator=(double v) {
    const double x = limit_flt(v);
    char digits[kFloatTextMax];
    setText(digits, writeFloatText(digits, x), DT_FLOAT);
    // With 32 decimals a magnitude from 1e-14 up has at least 17 significant digits, which read back as x exactly;
    // the integer reading is the whole part, saturated. Smaller magnitudes and NaN are read from the text when asked.
    if (x == 0 || (std::fabs(x) >= 1e-14 && std::isfinite(x))) {
        keptFloat_ = x;
        // The bound is inclusive because 2^63 itself does not fit a long long. For example 1e19
        // reads as LLONG_MAX.
        if (x >= 9223372036854775808.0)
            keptInt_ = LLONG_MAX;
        else if (x <= -9223372036854775808.0)
            keptInt_ = LLONG_MIN;
        else
            keptInt_ = static_cast<long long>(x);
        kept_ = kIntKept | kFloatKept;
    }
    return *this;
}

DataVar& DataVar::operator=(const BinArray& b) {
    const char* from = static_cast<const char*>(b.data);
    // A BinArray without data gives an empty text.
    setText(from ? from : "", from ? b.len : 0, DT_STRING);
    return *this;
}

DataVar& DataVar::operator=(const subStr& v) {
    const int t = type;
    // Only a value of type 0 or of a scalar type (by isScalarType) takes a stretch; any other type
    // throws.
    if (t != 0 && !isScalarType(t)) throw typeError("Cannot change types here.");
    const char* from = v.owner && v.owner->text ? v.owner->text + v.pos : nullptr;
    setText(from, from ? v.len : 0, DT_STRING);
    return *this;
}

DataVar& DataVar::operator=(FILE* f) { return readfile(f); }

// ------------------------------------------------------------------ Strng overrides

void DataVar::Concat(unsigned l1, const char* s1, unsigned l2, const char* s2) {
    // A null part counts as empty whatever length is given.
    if (!s1) l1 = 0;
    if (!s2) l2 = 0;
    // The sum is taken in 64 bits, so two large lengths cannot wrap around below the limit.
    if (static_cast<unsigned long long>(l1) + l2 > kMaxBytes) throw StrngTypeException(kMemoryAllocationError);
    const unsigned span = capacity > len ? capacity : len + 1;
    // If either part lies in this buffer, the result is built in a copy first. freshBuffer may
    // free that buffer, and memcpy may not copy between overlapping bytes.
    if ((l1 != 0 && insideBuffer(s1, text, span)) || (l2 != 0 && insideBuffer(s2, text, span))) {
        std::string joined(s1 ? s1 : "", l1);  // a part lies in the buffer about to be replaced
        joined.append(s2 ? s2 : "", l2);
        setText(joined.data(), static_cast<unsigned>(joined.size()), DT_STRING);
        return;
    }
    const unsigned n = l1 + l2;
    // The reuse rule is the same as setText's. A fresh buffer receives s1 directly, and s2 is then
    // copied after it.
    if (!text || capacity == 0 || n + 16 >= capacity) {
        freshBuffer(n, s1, l1);
    } else if (l1 != 0) {
        std::memcpy(text, s1, l1);
    }
    if (l2 != 0) std::memcpy(text + l1, s2, l2);
    text[n] = '\0';
    len = n;
    type = DT_STRING;
    kept_ = 0;
}

void DataVar::Init() {
    // Nothing is freed here, so this suits only values not yet holding a buffer.
    Strng::Init();
    type = DT_NIL;
    len = 0;
    kept_ = 0;
}

void DataVar::DeAllocate() {
    Strng::DeAllocate();
    kept_ = 0;
}

void DataVar::Clear() {
    // A shared text is dropped and never written. Allocate then gives the value an owned,
    // zero-filled buffer. The type stays; clear() also makes it nil.
    if (capacity == 0 && text) {
        text = nullptr;  // a shared text is let go, never written; the value gets an empty text of its own
        Allocate(16);
    } else {
        Strng::Clear();
    }
    len = 0;
    kept_ = 0;
}

void DataVar::clear() {
    Clear();
    type = DT_NIL;
    len = 0;
}

bool DataVar::reserve(unsigned n) {
    resize(n);
    return capacity >= n;
}

void DataVar::resize(unsigned n) {
    // A shared text is copied into an owned buffer of at least len+1 bytes, so it is not cut. For
    // example len 10 with resize(4) gives growTo(11), which means capacity 19.
    if (text && capacity == 0)
        growTo(n > len ? n : len + 1);
    else
        Strng::Allocate(n);
}

int DataVar::chop() {
    const int c = Strng::chop();
    // Only len is recounted; type and readings stay.
    len = StrLen();
    return c;
}

DataVar& DataVar::chomp() {
    Strng::chomp();
    afterTextEdit();
    return *this;
}

DataVar& DataVar::trim() {
    Strng::trim();
    afterTextEdit();
    return *this;
}

DataVar& DataVar::Trim() {
    Strng::Trim();
    afterTextEdit();
    return *this;
}

DataVar& DataVar::TrimLeft() {
    Strng::TrimLeft();
    afterTextEdit();
    return *this;
}

DataVar& DataVar::TrimRight() {
    Strng::TrimRight();
    afterTextEdit();
    return *this;
}

Strng& DataVar::assign(const char* s) {
    Strng::assign(s);
    afterTextEdit();
    return *this;
}

void DataVar::setstr(char* p) {
    Strng::setstr(p);
    len = StrLen();
    if (text) type = DT_STRING;
}

DataVar& DataVar::TrimWhite() {
    Strng::TrimWhite();
    afterTextEdit();
    return *this;
}

DataVar& DataVar::internal_trim(int mode) {
    Strng::internal_trim(mode);
    afterTextEdit();
    return *this;
}

Strng DataVar::split(int sep) {
    Strng field = Strng::split(sep);
    // The split field is returned, and the remaining text is re-measured only if there is one.
    if (text) afterTextEdit();
    return field;
}

DataVar& DataVar::fill(const char* pattern, int n) {
    Strng::fill(pattern, n);
    afterTextEdit();
    return *this;
}

DataVar& DataVar::append(const char* s, int n) {
    Strng::append(s, n);
    afterTextEdit();
    return *this;
}

DataVar& DataVar::replace(unsigned pos, unsigned n, const char* repl) {
    Strng::replace(pos, n, repl);
    afterTextEdit();
    return *this;
}

DataVar& DataVar::replace(const char* old, const char* repl) {
    Strng::replace(old, repl);
    afterTextEdit();
    return *this;
}

DataVar& DataVar::replace(unsigned pos, unsigned n, Strng repl) {
    // The Strng arrives by value; one without text replaces with an empty text.
    return replace(pos, n, static_cast<const char*>(repl.text ? repl.text : ""));
}

DataVar& DataVar::replace(const char* old, Strng repl) {
    return replace(old, static_cast<const char*>(repl.text ? repl.text : ""));
}

DataVar& DataVar::format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const std::string out = formatC(fmt, ap);
    va_end(ap);
    // strlen stops at the first NUL, so a NUL produced by the format ends the stored text.
    setText(out.c_str(), static_cast<unsigned>(std::strlen(out.c_str())), DT_STRING);
    return *this;
}

DataVar& DataVar::appendformat(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const std::string out = formatC(fmt, ap);
    va_end(ap);
    // The current text is passed as the first part, so Concat builds the joined result in a copy.
    // Its len is used, so embedded NULs are kept.
    Concat(text ? len : 0, text, static_cast<unsigned>(std::strlen(out.c_str())), out.c_str());
    return *this;
}

DataVar& DataVar::readfile(FILE* f) {
    const std::string bytes = readFileBytes(f, false);
    // Checked before the size is narrowed to unsigned.
    if (bytes.size() > kMaxBytes) throw StrngTypeException(kMemoryAllocationError);
    setText(bytes.data(), static_cast<unsigned>(bytes.size()), DT_STRING);
    return *this;
}

DataVar& DataVar::readline(FILE* f) {
    const std::string line = readLineBytes(f);
    setText(line.data(), static_cast<unsigned>(line.size()), DT_STRING);
    return *this;
}

// ------------------------------------------------------------------ resetting

void DataVar::Init(DataType t) {
    // The buffer is freed first. Types not listed are left with no text and len 0.
    DeAllocate();
    len = 0;
    type = t;
    switch (t) {
    case DT_NIL:
    case DT_STRING: setText("", 0, t); break;
    case DT_CHAR: setText("0", 1, t); break;
    case DT_FLOAT:
    case DT_INT:
        setText("0", 1, t);
        keptInt_ = 0;
        keptFloat_ = 0;
        kept_ = kIntKept | kFloatKept;
        break;
    default: break;
    }
}

// ------------------------------------------------------------------ length and bytes

void DataVar::setlen(unsigned n) {
    // getstr throws when there is no text. n must stay below the capacity, so with capacity 40 the
    // lengths 0 to 39 are allowed. No NUL is written at n.
    getstr();
    if (n >= capacity) throw typeError("Length parameter exceeds allocation.");
    len = n;
}

void DataVar::pop(int n) {
    if (n <= 0) return;
    // Only len shrinks; the bytes and the NUL stay. Popping more than len gives 0.
    len = static_cast<unsigned>(n) >= len ? 0 : len - static_cast<unsigned>(n);
}

char* DataVar::operator[](unsigned i) {
    if (!text) throw typeError("Indexing an empty variable.");
    if (type != DT_STRING && type != DT_CHAR) throw typeError("Bad DataVar index.");
    if (i >= kMaxBytes) throw typeError("Bad DataVar index.");
    // Three bytes of slack trigger growth to capacity i+24.
    if (i + 3 >= capacity) growTo(i + 16);
    if (i + 1 > len) {
        // The gap is zero-filled. For example len 2 and i = 5 zero bytes 2 to 5, then len becomes
        // 6 with a NUL at 6.
        std::memset(text + len, 0, i + 1 - len);
        len = i + 1;
        text[len] = '\0';
    }
    kept_ = 0;  // the byte is written through the pointer
    return text + i;
}

DataVar& DataVar::operator+=(const char* s) {
    return appendBytes(s, s ? static_cast<unsigned>(std::strlen(s)) : 0);
}

DataVar& DataVar::operator+=(const BinArray& b) {
    const char* from = static_cast<const char*>(b.data);
    return appendBytes(from, from ? b.len : 0);
}

DataVar& DataVar::appendBytes(const char* bytes, unsigned n) {
    // Bytes from this buffer are copied out first, because rebuffer may free the buffer.
    if (n != 0 && insideBuffer(bytes, text, capacity > len ? capacity : len + 1)) {
        const std::string copy(bytes, n);
        return appendBytes(copy.data(), n);
    }
    const unsigned have = text ? len : 0;
    const unsigned long long total = static_cast<unsigned long long>(have) + n;
    if (total > kMaxBytes) throw StrngTypeException(kMemoryAllocationError);
    if (!text || capacity == 0 || total + 8 >= capacity) {
        unsigned long long room = total + 24;
        // Growth is by at least half the capacity, so repeated appends copy rarely. For example
        // capacity 100, len 90 and n = 5 give a room of max(119, 150) = 150. A shared text gets
        // total+24.
        if (text && capacity != 0) room = std::max<unsigned long long>(room, capacity + capacity / 2ull);
        // Capped at kMaxBytes+24.
        room = std::min<unsigned long long>(room, kMaxBytes + 24ull);
        rebuffer(static_cast<unsigned>(room), text, have);
    }
    if (n) std::memcpy(text + have, bytes, n);
    text[total] = '\0';
    len = static_cast<unsigned>(total);
    type = DT_STRING;
    kept_ = 0;
    return *this;
}

// A text-less o appends nothing.
DataVar& DataVar::push(const DataVar& o) { return appendBytes(o.text, o.text ? o.len : 0); }

// ------------------------------------------------------------------ searching and pieces

long DataVar::find(const char* pat, int start) const { return Strng::find(pat, start); }

// Returns the start of the last occurrence of the whole pat within the len bytes. Bytes after an
// embedded NUL count. An empty pat gives len.
long DataVar::find_last_of(const char* pat) const {
    if (!text || !pat) return -1;
    const long plen = static_cast<long>(std::strlen(pat));
    for (long i = static_cast<long>(len) - plen; i >= 0; --i)
        if (std::memcmp(text + i, pat, static_cast<std::size_t>(plen)) == 0) return i;
    return -1;
}

subStr DataVar::operator()(unsigned pos, unsigned n) { return subStr(this, pos, n); }

DataVar DataVar::substr(unsigned pos, unsigned n) const {
    // Both pos and n are clamped to the length. For example len 5, pos 3 and n 10 give bytes 3 to
    // 4, while pos 9 gives an empty value.
    const unsigned total = text ? len : 0;
    const unsigned start = pos > total ? total : pos;
    const unsigned count = n > total - start ? total - start : n;
    DataVar r;
    r.setText(text ? text + start : "", count, DT_STRING);
    return r;
}

// ------------------------------------------------------------------ guards

void DataVar::sametype(const DataVar& o) const {
    if (type != o.type) throw typeError("not same type");
}

void DataVar::onlynumber() const {
    if (type != DT_CHAR && type != DT_FLOAT && type != DT_INT) throw typeError("must use number type here");
}

void DataVar::nostring() const {
    if (type == DT_STRING) throw typeError("cant use string type here");
}

void DataVar::nonil() const {
    if (type == DT_NIL) throw typeError("cant use nil type here");
}

void DataVar::onlystring() const {
    if (type != DT_STRING) throw typeError("must use string type here");
}

// ------------------------------------------------------------------ numbers

DataVar DataVar::nbr_base(const char* digits) const {
    // getstr throws for a value without text. The base is the number of characters in digits.
    const long long v = readInt32(getstr());
    const unsigned b = digits ? static_cast<unsigned>(std::strlen(digits)) : 0;
    // A base below 2 gives an empty text.
    if (b < 2) return DataVar("");
    auto plain = [&](unsigned long long x) {
        std::string s;
        do {
            s.insert(s.begin(), digits[x % b]);
            x /= b;
        } while (x != 0);
        return s;
    };
    if (v >= 0) return DataVar(plain(static_cast<unsigned long long>(v)).c_str());
    // The two's complement form in the width of a signed 64-bit value.
    std::size_t width = 0;
    for (unsigned long long x = 0x7FFFFFFFFFFFFFFFull; x != 0; x /= b) ++width;
    if (b == 2) ++width;
    std::string s;
    // A negative v is written as the digit-complement of -v-1, padded with the top digit to the
    // width of a 64-bit value. For example base 16 with v = -1 gives sixteen F's, and base 2 gives
    // 64 ones.
    unsigned long long x = static_cast<unsigned long long>(-v - 1);
    do {
        s.insert(s.begin(), digits[b - 1 - x % b]);
        x /= b;
    } while (x != 0);
    if (s.size() < width) s.insert(0, width - s.size(), digits[b - 1]);
    return DataVar(s.c_str());
}

double DataVar::limit_flt(double x) {
    constexpr float kHigh = 1267650600228229401496703205376.0f;  // 2^100
    constexpr float kLow = 7.88860905221011805411728565283e-31f;  // 2^-100
    // The magnitude is clamped to between 2^-100 and 2^100, and infinities end at 2^100. For
    // example 1e40 becomes about 1.27e30. NaN and zero pass unchanged.
    if (std::isnan(x) || x == 0) return x;
    if (x > kHigh) return kHigh;
    if (x < -kHigh) return -kHigh;
    if (x > 0 && x < kLow) return kLow;
    if (x < 0 && x > -kLow) return -kLow;
    return x;
}

long long DataVar::toInt64() const {
    // The reading is parsed once and kept until the bytes change. A value without text makes
    // getstr throw.
    if (text && (kept_ & kIntKept)) return keptInt_;
    keptInt_ = readInt64(getstr());
    kept_ |= kIntKept;
    return keptInt_;
}

// Only the low 32 bits remain, so 4294967297 gives 1.
int DataVar::toInt32() const { return static_cast<int>(static_cast<unsigned>(static_cast<unsigned long long>(toInt64()))); }

double DataVar::toFloat() const {
    if (text && (kept_ & kFloatKept)) return keptFloat_;
    keptFloat_ = readFloat(getstr());
    kept_ |= kFloatKept;
    return keptFloat_;
}

// Goes through toInt32, so 4294967296 counts as false.
bool DataVar::isTrue() const { return toInt32() != 0; }

// ------------------------------------------------------------------ BuildStr

DataVar BuildStr(char c, unsigned n) {
    const std::string s(n, c);
    // This goes through the byte-exact form, so a NUL c still gives n bytes.
    return BuildStr(s.data(), 0, n);
}

DataVar BuildStr(Strng s) { return BuildStr(s.text ? s.text : ""); }

DataVar BuildStr(const char* s) { return DataVar(s ? s : ""); }

DataVar BuildStr(const char* s, unsigned n) {
    if (!s) return DataVar("");
    // strnlen cuts the copy at the first NUL within n characters.
    const std::string part(s, strnlen(s, n));
    return DataVar(part.c_str());
}

DataVar BuildStr(const char* data, unsigned pos, unsigned n) {
    if (!data) return DataVar("");
    // Exactly n bytes from data+pos are copied, NULs included, unlike the two-argument form.
    return DataVar(BinArray{data + pos, n});
}
