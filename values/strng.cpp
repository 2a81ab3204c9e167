// Strng: buffer handling, construction, assignment and the text operations; subStr; MakeStr and operator+.
#include "values/strng.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "values/fileaccess.h"
#include "values/memory_failure.h"
#include "values/small_copy.h"
#include "values/longint.h"
#include "values/vardata.h"
#include "values/ascii.h"

namespace {

// The largest buffer a string asks for; beyond it allocation counts as failed.
constexpr unsigned long long kMaxBuffer = 0x7FFFFF00ull;

}  // namespace

const Strng NULL_STRING("");

// ------------------------------------------------------------------ construction

bool Strng::insideOwnText(const char* p) const {
    if (!p || !text) return false;
    const auto at = reinterpret_cast<std::uintptr_t>(p), start = reinterpret_cast<std::uintptr_t>(text);
    // With capacity 0 the text is not this string's own buffer, so the span checked is its length
    // plus the NUL.
    const std::uintptr_t span = capacity != 0 ? capacity : std::strlen(text) + 1;
    return at >= start && at - start < span;
}

Strng::Strng() = default;

Strng::Strng(const char* s) { assign(s); }

Strng::Strng(const Strng& o) {
    if (!o.text) return;
    if (o.capacity == 0) {
        text = o.text;  // a shared text stays shared
        return;
    }
    // An owned buffer is copied through assign, so the new string's buffer is sized to the text
    // rather than to the source's capacity.
    assign(o.text);
}

Strng::Strng(char c) {
    const char t[2] = {c, '\0'};
    assign(t);
}

Strng::Strng(char c, unsigned n) {
    // Allocate gives a capacity of at least n+1, so text[n] is in range for the NUL.
    Allocate(n);
    std::memset(text, c, n);
    text[n] = '\0';
}

Strng::Strng(int v) { assign(std::to_string(v).c_str()); }

Strng::Strng(long long v) { assign(int64Text(v).c_str()); }

Strng::Strng(double v) { assign(floatText(v).c_str()); }

Strng::Strng(const char* s, unsigned n) {
    if (!s) {
        assign("");
        return;
    }
    // Unlike the overload with a position, a source shorter than n raises an error instead of
    // giving "".
    if (std::strlen(s) < n) throw StrngTypeException("access beyond string");
    const std::string part(s, n);
    assign(part.c_str());
}

Strng::Strng(const char* s, unsigned pos, unsigned n) {
    // pos + n is summed in 64 bits so that a huge pair cannot wrap around and pass the check; a
    // range past the end gives "".
    if (!s || std::strlen(s) < static_cast<unsigned long long>(pos) + n) {
        assign("");
        return;
    }
    const std::string part(s + pos, n);
    assign(part.c_str());
}

Strng::Strng(const subStr& v) {
    if (!v.owner || !v.owner->text) {
        assign("");
        return;
    }
    // The subStr constructor has already clamped pos and len to the owner's length.
    const std::string part(v.owner->text + v.pos, v.len);
    assign(part.c_str());
}

Strng::~Strng() {
    if (ownsHeap()) delete[] text;
}

// ------------------------------------------------------------------ assignment

Strng& Strng::operator=(const char* s) { return assign(s); }

Strng& Strng::operator=(const Strng& o) {
    // Self-assignment returns early. Otherwise assign would still copy through a temporary because
    // the source lies inside this buffer.
    if (this == &o) return *this;
    return assign(o.text ? o.text : "");
}

Strng& Strng::operator=(char c) {
    const char t[2] = {c, '\0'};
    return assign(t);
}

Strng& Strng::operator=(int v) { return assign(std::to_string(v).c_str()); }

Strng& Strng::operator=(long long v) { return assign(int64Text(v).c_str()); }

Strng& Strng::operator=(double v) { return assign(floatText(v).c_str()); }

Strng& Strng::operator=(FILE* f) { return readfile(f); }

Strng& Strng::operator=(const subStr& v) {
    const Strng part(v);
    return assign(part.text);
}

Strng& Strng::assign(const char* s) {
    if (!s) s = "";
    const std::size_t n = std::strlen(s);
    if (text && insideOwnText(s)) {
        const std::string copy(s, n);  // s lies inside this string's own buffer, which may move
        Allocate(static_cast<unsigned>(n));
        std::memcpy(text, copy.c_str(), n + 1);
    } else {
        Allocate(static_cast<unsigned>(n));
        std::memcpy(text, s, n + 1);
    }
    textEdited();
    return *this;
}

// ------------------------------------------------------------------ buffer

void Strng::Allocate(unsigned n) {
    // A request for 0 is treated as 8, so even an empty string gets a real buffer.
    if (n == 0) n = 8;
    // The buffer is kept when it already holds n characters plus the NUL. For example,
    // Allocate(10) gives capacity 18, a later Allocate(17) returns here, and Allocate(18) moves to
    // capacity 26.
    if (text && n < capacity) return;
    // The check comes before the +8 below, so the unsigned capacity cannot wrap.
    if (n > kMaxBuffer) throw StrngTypeException(kMemoryAllocationError);
    const unsigned newCapacity = n + 8;
    if (!text)
        rebuffer(newCapacity, nullptr, 0);
    else if (capacity != 0)
        rebuffer(newCapacity, text, capacity);  // the whole old buffer: bytes after a NUL are kept
    else
        rebuffer(newCapacity, text, static_cast<unsigned>(strnlen(text, n + 7)));  // a shared text, up to its NUL
}

void Strng::rebuffer(unsigned cap, const char* from, unsigned keep) {
    char* buf = inline_;
    // Buffers larger than the inline area go to the heap; a failed allocation raises the memory
    // error instead of std::bad_alloc.
    if (cap > kInlineBytes) {
        buf = new (std::nothrow) char[cap];
        if (!buf) throw StrngTypeException(kMemoryAllocationError);
        if (keep != 0) std::memcpy(buf, from, keep);
        // The tail is zeroed so that every byte past the kept text reads as NUL.
        std::memset(buf + keep, 0, cap - keep);
    } else if (from == buf) {
        std::memset(buf + keep, 0, cap - keep);  // growing inside the object: the bytes stay where they are
    } else {
        std::memset(buf, 0, kInlineBytes);
        // Allocate only grows, so keep is below cap here and within what copySmall handles.
        copySmall(buf, from, keep);
    }
    // The old buffer is freed only after its bytes were copied, because from may point into it.
    if (ownsHeap()) delete[] text;
    text = buf;
    capacity = cap;
}

void Strng::takeText(Strng& o) noexcept {
    if (ownsHeap()) delete[] text;
    // An inline text lives inside the other object, so its bytes must be copied; a heap buffer
    // just changes hands.
    if (o.text == o.inline_) {
        std::memcpy(inline_, o.inline_, o.capacity);
        text = inline_;
    } else {
        text = o.text;
    }
    capacity = o.capacity;
    // The source is left without a buffer, so its destructor frees nothing.
    o.text = nullptr;
    o.capacity = 0;
}

void Strng::DeAllocate() {
    if (ownsHeap()) delete[] text;
    text = nullptr;
    capacity = 0;
}

void Strng::Init() {
    // Forgets the buffer without freeing it.
    text = nullptr;
    capacity = 0;
}

void Strng::resize(unsigned n) { Allocate(n); }

bool Strng::reserve(unsigned n) {
    Allocate(n);
    // Allocate either raises an error or leaves at least n bytes, so any return gives true.
    return capacity >= n;
}

void Strng::setstr(char* p) {
    DeAllocate();
    if (!p) return;
    text = p;
    // The capacity is set to the text's length plus one, so a later Allocate copies all of it into
    // a new buffer.
    capacity = static_cast<unsigned>(std::strlen(p)) + 1;
    textEdited();
}

void Strng::Clear() {
    // The whole buffer is zeroed and its capacity kept; a shared text (capacity 0) is left as it
    // is.
    if (capacity != 0) std::memset(text, 0, capacity);
    textEdited();
}

void Strng::clear() { Clear(); }

unsigned Strng::StrLen() const { return text ? static_cast<unsigned>(std::strlen(text)) : 0; }

// Unlike StrLen, which reads text directly and gives 0 when it is null, the length here goes
// through getstr.
unsigned Strng::size() const { return static_cast<unsigned>(std::strlen(getstr())); }
unsigned Strng::Size() const { return size(); }
unsigned Strng::length() const { return size(); }
unsigned Strng::Length() const { return size(); }

// ------------------------------------------------------------------ access

char* Strng::operator[](unsigned i) {
    // The index must be below the C length, so the terminating NUL cannot be reached through the
    // pointer.
    if (!text || i >= std::strlen(text)) throw StrngTypeException("Bad Strng index.");
    textEdited();  // the byte is written through the pointer
    return text + i;
}

unsigned Strng::Offset(const char* p) const {
    if (!p || !text) return 0;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const auto start = reinterpret_cast<std::uintptr_t>(text);
    // Pointers are clamped: one below the text gives 0, one past the end gives the length, so for
    // "abc" a pointer to text+5 gives 3.
    if (at < start) return 0;
    const std::uintptr_t len = std::strlen(text);
    if (at - start > len) return static_cast<unsigned>(len);
    return static_cast<unsigned>(at - start);
}

// ------------------------------------------------------------------ appending

void Strng::Concat(unsigned l1, const char* s1, unsigned l2, const char* s2) {
    // Both parts are copied first because either may point into this buffer, which Allocate can
    // replace; strnlen caps each part at its given length.
    std::string joined;
    if (s1) joined.append(s1, strnlen(s1, l1));
    if (s2) joined.append(s2, strnlen(s2, l2));
    if (static_cast<unsigned long long>(l1) + l2 + 1 > kMaxBuffer) throw StrngTypeException(kMemoryAllocationError);
    Allocate(l1 + 1 + l2);
    std::memcpy(text, joined.c_str(), joined.size() + 1);
}

Strng& Strng::operator+=(char c) {
    const char t[2] = {c, '\0'};
    return *this += t;
}

Strng& Strng::operator+=(const char* s) {
    const std::string mine = text ? text : "";
    const std::string other = s ? s : "";
    Concat(static_cast<unsigned>(mine.size()), text ? mine.c_str() : nullptr, static_cast<unsigned>(other.size()),
           s ? other.c_str() : nullptr);
    return *this;
}

Strng& Strng::operator+=(const Strng& s) { return *this += s.text; }

Strng& Strng::append(const char* s, int n) {
    if (!s) return *this;
    // A positive n takes at most n characters; zero or a negative n takes the whole of s.
    const std::string piece = n > 0 ? std::string(s, strnlen(s, static_cast<std::size_t>(n))) : std::string(s);
    return *this += piece.c_str();
}

Strng& Strng::fill(const char* pattern, int n) {
    std::string out;
    if (pattern && n > 0) {
        // The total is computed in 64 bits before the limit check; "ab" with n 3 gives "ababab".
        const unsigned long long total = static_cast<unsigned long long>(std::strlen(pattern)) * n;
        if (total > kMaxBuffer) throw StrngTypeException(kMemoryAllocationError);
        out.reserve(total);
        for (int i = 0; i < n; ++i) out += pattern;
    }
    Clear();
    return assign(out.c_str());
}

// ------------------------------------------------------------------ editing in place

int Strng::chop() {
    const unsigned n = StrLen();
    if (n == 0) return 0;
    // The removed byte is returned as a signed char value; an empty string returns 0 and stays
    // unchanged.
    const int c = static_cast<signed char>(text[n - 1]);
    text[n - 1] = '\0';
    textEdited();
    return c;
}

Strng& Strng::chomp() {
    unsigned n = StrLen();
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) text[--n] = '\0';
    textEdited();
    return *this;
}

Strng& Strng::reverse() {
    const unsigned n = StrLen();
    for (unsigned i = 0; i < n / 2; ++i) std::swap(text[i], text[n - 1 - i]);
    textEdited();
    return *this;
}

Strng& Strng::lower() {
    for (char* p = getstr(); *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    textEdited();
    return *this;
}

Strng& Strng::upper() {
    for (char* p = getstr(); *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    textEdited();
    return *this;
}

Strng& Strng::narrow() {
    getstr();  // a C text holds no NUL before its end, so there is nothing to drop
    return *this;
}

Strng& Strng::internal_trim(int mode) {
    if (mode < 0 || mode > 7) throw StrngTypeException("invalid trim() argument.");
    if (!text || !*text) return *this;
    // Bit values decide the sides. Leading blanks go unless mode&3 is 2 (modes 2 and 6), and
    // trailing ones go for modes 2 to 7. So TrimWhite (6) touches only the end, where CR and LF
    // count as blanks too.
    if ((mode & 3) != 2) {
        std::size_t skip = 0;
        while (isBlank(text[skip])) ++skip;
        if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
    }
    if (mode >= 2) {
        std::size_t n = std::strlen(text);
        auto trailing = [mode](char c) { return isBlank(c) || (mode == 6 && (c == '\r' || c == '\n')); };
        while (n > 0 && trailing(text[n - 1])) text[--n] = '\0';
    }
    textEdited();
    return *this;
}

Strng& Strng::trim() { return internal_trim(3); }
Strng& Strng::Trim() { return internal_trim(3); }
Strng& Strng::TrimLeft() { return internal_trim(1); }
Strng& Strng::TrimRight() { return internal_trim(2); }
Strng& Strng::TrimWhite() { return internal_trim(6); }

Strng& Strng::replace(unsigned pos, unsigned len, const char* repl) {
    // subStr clamps the range, so a position past the end inserts the replacement at the end.
    subStr view(this, pos, len);
    view = repl ? repl : "";
    return *this;
}

Strng& Strng::replace(const char* old, const char* repl) {
    if (!old || !*old || !text) return *this;
    const std::string with = repl ? repl : "";
    const unsigned oldLen = static_cast<unsigned>(std::strlen(old));
    long pos = 0;
    while ((pos = find(old, pos)) != -1) {
        subStr view(this, static_cast<unsigned>(pos), oldLen);
        view = with.c_str();
        // The search resumes after the inserted text, so a replacement that contains old is not
        // replaced again: "a" by "aa" in "aXa" gives "aaXaa".
        pos += static_cast<long>(with.size());
    }
    return *this;
}

Strng& Strng::replace(unsigned pos, unsigned len, Strng repl) { return replace(pos, len, repl.text ? repl.text : ""); }

Strng& Strng::replace(const char* old, Strng repl) { return replace(old, static_cast<const char*>(repl.text ? repl.text : "")); }

Strng Strng::split(int sep) {
    Strng result(NULL_STRING);
    if (!text || !*text) return result;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    std::string field;
    const char* rest = p;
    for (;;) {
        const char c = *p;
        if (c == '\0') {
            rest = p;
            break;
        }
        if (c == '\r' || c == '\n') {
            rest = p + 1;
            break;
        }
        // With ' ' as the separator a blank ends the field; with any other separator blanks stay
        // inside it and trailing ones are trimmed after the loop.
        if (isBlank(c)) {
            if (sep == ' ') {
                rest = p + 1;
                break;
            }
            field += c;
            ++p;
            continue;
        }
        if (c == static_cast<char>(sep)) {
            rest = p + 1;
            break;
        }
        field += c;
        ++p;
    }
    if (sep != ' ')
        while (!field.empty() && isBlank(field.back())) field.pop_back();
    // The rest is copied because it points into this string's own buffer. For example, "  a b, c"
    // with ',' returns "a b" and leaves " c".
    const std::string remaining = rest;
    result = field.c_str();
    assign(remaining.c_str());
    return result;
}

// ------------------------------------------------------------------ searching

long Strng::find(const char* pat, long start) const {
    if (!text || !pat || start < 0) return -1;
    const long len = static_cast<long>(std::strlen(text));
    // A start at or past the end finds nothing, even for an empty pattern.
    if (start >= len) return -1;
    const char* at = std::strstr(text + start, pat);
    return at ? static_cast<long>(at - text) : -1;
}

long Strng::find_last_of(const char* pat) const {
    if (!text || !pat) return -1;
    const long len = static_cast<long>(std::strlen(text));
    const long plen = static_cast<long>(std::strlen(pat));
    // The whole pattern is matched, searching backwards, so "abab" with "ab" gives 2; a pattern
    // longer than the text gives -1.
    for (long i = len - plen; i >= 0; --i)
        if (std::strncmp(text + i, pat, static_cast<std::size_t>(plen)) == 0) return i;
    return -1;
}

// ------------------------------------------------------------------ formatting and files

Strng& Strng::format_v(const char* fmt, va_list ap) {
    const std::string out = formatC(fmt, ap);
    return assign(out.c_str());
}

Strng& Strng::format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const std::string out = formatC(fmt, ap);
    va_end(ap);
    return assign(out.c_str());
}

Strng& Strng::appendformat(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const std::string out = formatC(fmt, ap);
    va_end(ap);
    // The formatted text is appended to the current one rather than replacing it.
    return *this += out.c_str();
}

Strng& Strng::readfile(FILE* f) {
    // The buffer is dropped before reading, so a failed read leaves no old text behind.
    DeAllocate();
    const std::string bytes = readFileBytes(f, true);
    return assign(bytes.c_str());  // the text ends at a NUL among the bytes
}

Strng& Strng::readline(FILE* f) {
    const std::string line = readLineBytes(f);
    return assign(line.c_str());
}

// ------------------------------------------------------------------ new strings

Strng MakeStr(const char* s, unsigned n) {
    // A null source raises an error, but an n past the text's end is allowed: strnlen stops at the
    // NUL, so ("abc", 10) gives "abc".
    if (!s) throw StrngTypeException("Invalid  element");
    return Strng(std::string(s, strnlen(s, n)).c_str());
}

Strng MakeStr(char c, unsigned n) { return Strng(c, n); }

Strng MakeStr(const char* s, unsigned pos, unsigned n) {
    // A position at or past the end gives an empty string.
    if (!s || pos >= std::strlen(s)) return Strng("");
    return Strng(std::string(s + pos, strnlen(s + pos, n)).c_str());
}

Strng Strng::Left(unsigned n) const { return MakeStr(text, n); }

Strng Strng::Mid(unsigned pos, unsigned n) const {
    if (!text) throw StrngTypeException("Invalid  element");
    return MakeStr(text, pos, n);
}

Strng Strng::Right(unsigned n) const {
    const unsigned len = StrLen();
    // A count at or beyond the length returns the whole text; a null text gives "".
    if (n >= len) return MakeStr(text ? text : "", 0, len);
    return MakeStr(text, len - n, n);
}

subStr Strng::operator()(unsigned pos, unsigned len) { return subStr(this, pos, len); }

static Strng joined(const char* a, const char* b) {
    Strng r;
    const unsigned la = a ? static_cast<unsigned>(std::strlen(a)) : 0;
    const unsigned lb = b ? static_cast<unsigned>(std::strlen(b)) : 0;
    r.Concat(la, a, lb, b);
    return r;
}

Strng operator+(const Strng& a, char c) {
    const char t[2] = {c, '\0'};
    return joined(a.text, t);
}
Strng operator+(char c, const Strng& b) {
    const char t[2] = {c, '\0'};
    return joined(t, b.text);
}
Strng operator+(const char* a, const Strng& b) { return joined(a, b.text); }
Strng operator+(const Strng& a, const char* b) { return joined(a.text, b); }
Strng operator+(const Strng& a, const Strng& b) { return joined(a.text, b.text); }

// ------------------------------------------------------------------ subStr

// The owner's length: a DataVar's byte length, else the C length.
static unsigned ownerLength(const Strng* owner) {
    if (!owner || !owner->text) return 0;
    return owner->Size();
}

subStr::subStr(Strng* o, unsigned p, unsigned l) : pos(0), len(0), owner(o) {
    const unsigned total = ownerLength(o);
    // Both values are clamped to the owner's length: with length 5, (7, 3) becomes (5, 0) and (3,
    // 10) becomes (3, 2).
    pos = p > total ? total : p;
    len = l > total - pos ? total - pos : l;
}

subStr& subStr::operator=(const char* s) {
    Assemble(s ? s : "");
    return *this;
}

subStr& subStr::operator=(const Strng& s) {
    // The source is copied first because it may be the owner itself, whose buffer Assemble
    // replaces.
    const std::string copy = s.text ? s.text : "";
    Assemble(copy.c_str());
    return *this;
}

subStr& subStr::operator=(const subStr& other) {
    if (this == &other) return *this;
    std::string copy;
    if (other.owner && other.owner->text) copy.assign(other.owner->text + other.pos, other.len);
    Assemble(copy.c_str());
    return *this;
}

void subStr::Assemble(const char* repl) {
    const unsigned total = ownerLength(owner);
    // The range is checked again because the owner may have shrunk since the view was made; the
    // sum is taken in 64 bits.
    if (!owner || static_cast<unsigned long long>(pos) + len > total) throw StrngTypeException("Bad Strng index.");
    // total bytes are copied rather than a C string, so a DataVar's bytes after an embedded NUL
    // survive.
    const std::string old = owner->text ? std::string(owner->text, total) : std::string();
    std::string joined = old.substr(0, pos);
    joined += repl;
    joined += old.substr(pos + len);
    // A DataVar keeps its byte length in len, so its text is written by length and len updated; a
    // plain Strng is copied as a C string up to its first NUL.
    if (auto* dv = dynamic_cast<DataVar*>(owner)) {
        dv->Allocate(static_cast<unsigned>(joined.size()) + 1);
        std::memcpy(dv->text, joined.data(), joined.size());
        dv->text[joined.size()] = '\0';
        dv->len = static_cast<unsigned>(joined.size());
        owner->textEdited();
        return;
    }
    owner->Allocate(static_cast<unsigned>(joined.size()) + 1);
    std::memcpy(owner->text, joined.c_str(), joined.size() + 1);
    owner->textEdited();
}
