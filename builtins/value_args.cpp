// Reading the arguments of the value built-ins: the scalar test, texts, numbers, pointees and new values.
#include "builtins/value_args.h"

#include <cstring>

#include "values/longint.h"

namespace builtins::arg {

bool isPointer(Variant const& value) { return value.isPointer(); }

int typeOf(Variant const& value) { return value.typeLetter(); }

// A pointer is never a scalar, even one that points at a scalar. A value with no object is not a
// scalar either.
bool isScalar(Variant const& value) {
    return !value.isPointer() && value.obj != nullptr && isScalarType(value.typeLetter());
}

DataVar const& scalar(Variant& value, const char* error) { return readScalar(value, NilRule::empty, error); }

// Both tests reject pointers, so a caller holding a pointer to a list or hash passes target(value)
// first.
bool isList(Variant const& value) { return !value.isPointer() && value.list() != nullptr; }
bool isHash(Variant const& value) { return !value.isPointer() && value.hash() != nullptr; }

ListVar& list(Variant& value) {
    if (!isList(value)) fail("Not a list variable");
    return *value.list();
}

HashVar& hash(Variant& value) {
    if (!isHash(value)) fail("Not a hash variable.");
    return *value.hash();
}

std::string text(DataVar const& value) { return std::string(value.getstr()); }

std::string text(Variant& value) { return text(scalar(value)); }

// Takes len bytes, so embedded NUL bytes survive. text stops at the first NUL.
std::string bytes(DataVar const& value) {
    if (value.len == 0) return std::string();
    return std::string(value.getstr(), value.len);
}

long long int64(DataVar const& value) { return readInt64(value.getstr()); }
long long int64(Variant& value) { return int64(scalar(value)); }
// Keeps the low 32 bits. For example, 4294967296 becomes 0 (so sleep(4294967296) does not wait)
// and 4294967295 becomes -1.
int int32(Variant& value) { return static_cast<int>(static_cast<unsigned>(static_cast<unsigned long long>(int64(value)))); }
double real(DataVar const& value) { return readFloat(value.getstr()); }
double real(Variant& value) { return real(scalar(value)); }

Variant& target(Variant& value) { return value.isPointer() ? *value : value; }

std::size_t find(std::string_view s, std::string_view sub, std::size_t from) {
    if (from > s.size()) return std::string_view::npos;
    // An empty needle matches where the search starts; for example, find("abc", "", 3) is 3.
    if (sub.empty()) return from;
    // The C library's memmem searches in linear time.
    const void* hit = memmem(s.data() + from, s.size() - from, sub.data(), sub.size());
    return hit == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
}

std::size_t findLast(std::string_view s, std::string_view sub) {
    if (sub.size() > s.size()) return std::string_view::npos;
    // The last occurrence is the first one in both texts read backwards.
    std::string rs(s.rbegin(), s.rend());
    std::string rsub(sub.rbegin(), sub.rend());
    // For s "abcab" and sub "ab", rs is "bacba" and rsub is "ba", found at 0, so the result is 5 -
    // 2 - 0 = 3. An empty sub gives s.size().
    std::size_t at = find(rs, rsub);
    return at == std::string_view::npos ? at : s.size() - sub.size() - at;
}

DataVar string(std::string_view bytes) {
    // Empty input gives DataVar("") rather than a zero-length binary array.
    if (bytes.empty()) return DataVar("");
    return DataVar(BinArray{bytes.data(), static_cast<unsigned>(bytes.size())});
}

void fail(const char* message) { throw VarTypeException(message); }

}  // namespace builtins::arg
