// The program's own printf engine: printf syntax with its own padding rules, binary %b and a truncating %f.
//
// Arguments are typed (PrintfArg), never a raw argument cursor: a conversion that finds no argument left, or an
// argument of another kind, reads a defined value (0, or the empty text) instead of memory it does not own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

// One argument of a formatting call, tagged with the kind the caller passed.
struct PrintfArg {
    enum class Kind { Int, Unsigned, Double, Text, Pointer };
    Kind kind = Kind::Int;
    long long i = 0;            // Int: the value sign-extended; Unsigned: the value zero-extended
    double d = 0.0;             // Double
    const char* s = nullptr;    // Text (may be null: printed as "(null)")
    const void* p = nullptr;    // Pointer (a Text argument prints its address under %p)

    PrintfArg() = default;

    template <class T>
    PrintfArg(T v) {  // NOLINT: implicit on purpose, so a call site lists plain values
        using U = std::remove_cv_t<T>;
        if constexpr (std::is_same_v<U, bool>) {
            kind = Kind::Int;
            i = v ? 1 : 0;
        } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
            kind = Kind::Int;
            i = static_cast<long long>(v);
        } else if constexpr (std::is_integral_v<U>) {
            kind = Kind::Unsigned;
            i = static_cast<long long>(static_cast<unsigned long long>(v));
        } else if constexpr (std::is_enum_v<U>) {
            kind = Kind::Int;
            i = static_cast<long long>(v);
        } else if constexpr (std::is_floating_point_v<U>) {
            kind = Kind::Double;
            d = static_cast<double>(v);
        } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
            kind = Kind::Text;
            s = v;
        } else if constexpr (std::is_same_v<U, const unsigned char*> || std::is_same_v<U, unsigned char*> ||
                             std::is_same_v<U, const signed char*> || std::is_same_v<U, signed char*>) {
            kind = Kind::Text;  // byte buffers print as text under %s and as addresses under %p
            s = reinterpret_cast<const char*>(v);
        } else if constexpr (std::is_pointer_v<U>) {
            kind = Kind::Pointer;
            p = static_cast<const void*>(v);
        } else if constexpr (std::is_null_pointer_v<U>) {
            kind = Kind::Pointer;
            p = nullptr;
        } else {
            static_assert(sizeof(U) == 0, "PrintfArg: unsupported argument type");
        }
    }
    // The text lives as long as the caller's argument, that is for the whole formatting call.
    PrintfArg(const std::string& v) : kind(Kind::Text), s(v.c_str()) {}
};

// The arguments of one formatting call, consumed in order.
class PrintfArgs {
public:
    PrintfArgs() = default;
    explicit PrintfArgs(std::span<const PrintfArg> args) : args_(args) {}

    int nextInt();              // a 32-bit int (low 32 bits of an integer, a double truncated, else 0)
    long long nextInt64();      // a 64-bit integer (a double truncated and saturated, else 0)
    double nextDouble();        // a double (an integer converted, else 0)
    const char* nextText();     // a text: "(null)" for a null text, "" for an argument of another kind or none
    std::uintptr_t nextPointer();  // a pointer's address (an integer taken as is, else 0)
    std::size_t consumed() const { return next_; }

private:
    const PrintfArg* take();
    std::span<const PrintfArg> args_;
    std::size_t next_ = 0;
};

// Widths and precisions above this are cut to it, so no format can ask for unbounded output.
inline constexpr int kPrintfMaxWidth = 4096;

// Formats the whole format into out (appending), as printf_parse does element by element.
void printf_format(std::string& out, const char* format, PrintfArgs& args);

// The engine's process-wide result text, for callers that format element by element.
void printf_init();
// Processes one plain character or one conversion at format, appends its output to the result, consumes the
// arguments it needs and returns a pointer to the last format character consumed (the caller steps past it and
// calls again until the terminating NUL). A format that ends inside a conversion returns a pointer to its last
// character, never past the NUL.
const char* printf_parse(const char* format, PrintfArgs& args);
// The text of the result (valid until the next printf_init).
const char* printf_result();

// Formats into the process-wide result and returns it.
const char* mysprintf_args(const char* format, std::span<const PrintfArg> args);
template <class... A>
const char* mysprintf(const char* format, const A&... a) {
    const PrintfArg list[sizeof...(A) + 1] = {PrintfArg(a)...};
    return mysprintf_args(format, std::span<const PrintfArg>(list, sizeof...(A)));
}

// Formats and writes the result to standard output; returns the count of characters written.
int myprintf_args(const char* format, std::span<const PrintfArg> args);
template <class... A>
int myprintf(const char* format, const A&... a) {
    const PrintfArg list[sizeof...(A) + 1] = {PrintfArg(a)...};
    return myprintf_args(format, std::span<const PrintfArg>(list, sizeof...(A)));
}

// Rewrites every "%ll" of a format into the "%I64" prefix of the Windows run-time; a format longer than 500
// characters, or one whose rewrite does not fit 512 bytes, gives "Format string too long\n". The result lives in a
// static buffer overwritten by the next call.
const char* fmtxx(const char* format);
