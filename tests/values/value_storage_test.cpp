// How values hold their texts: short texts inside the object, longer ones on the heap, and the number readings kept
// beside the text, which must always equal what reading the text gives.
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "test_helpers.h"
#include "values/longint.h"
#include "values/vardata.h"

namespace {

bool textInside(const Strng& s) {
    const auto* at = reinterpret_cast<const char*>(s.text);
    const auto* self = reinterpret_cast<const char*>(&s);
    return at >= self && at < self + sizeof(DataVar);
}

std::string text(unsigned n) {
    std::string t;
    for (unsigned i = 0; i < n; ++i) t += static_cast<char>('a' + i % 26);
    return t;
}

// Every byte from the length up to the capacity reads as zero, as in a freshly made buffer.
void expectZeroAfter(const DataVar& v) {
    for (unsigned i = v.len; i < v.capacity; ++i) ASSERT_EQ(v.text[i], '\0') << "byte " << i << " of " << v.capacity;
}

// A text is held in the object while its capacity (24 more than its length) fits there.
TEST(ValueStorage, ShortAndLongTextsAcrossTheBoundary) {
    for (unsigned n : {0u, 1u, 20u, 35u, 36u, 37u, 40u, 64u, 65u, 200u}) {
        SCOPED_TRACE(n);
        const std::string t = text(n);
        DataVar v(t.c_str());
        EXPECT_EQ(bytes(v), t);
        EXPECT_EQ(v.capacity, n + 24);
        EXPECT_EQ(textInside(v), n + 24 <= Strng::kInlineBytes);
        expectZeroAfter(v);

        DataVar copy(v);
        DataVar assigned("x");
        assigned = v;
        DataVar moved(std::move(copy));
        EXPECT_EQ(copy.text, nullptr);
        EXPECT_EQ(copy.type, DT_NIL);
        DataVar moveAssigned;
        moveAssigned = std::move(assigned);
        for (const DataVar* d : {&moved, &moveAssigned}) {
            EXPECT_EQ(bytes(*d), t);
            EXPECT_EQ(d->type, DT_STRING);
            EXPECT_TRUE(!textInside(v) || textInside(*d)) << "an inline text must be copied, not pointed to";
            expectZeroAfter(*d);
        }
        if (n > 0) *v[0] = '#';
        EXPECT_EQ(bytes(moved), t);
        EXPECT_EQ(bytes(moveAssigned), t);
    }
}

TEST(ValueStorage, GrowingAcrossTheBoundaryKeepsEveryByte) {
    DataVar v(BinArray{"a\0b", 3});
    std::string want("a\0b", 3);
    for (int i = 0; i < 30; ++i) {
        v += "xy";
        want += "xy";
        ASSERT_EQ(bytes(v), want);
    }
    EXPECT_FALSE(textInside(v));

    DataVar s("ab");
    char* p = s[45];  // past the inline buffer: the bytes between are zero
    *p = 'z';
    EXPECT_EQ(bytes(s), std::string("ab") + std::string(43, '\0') + "z");
    EXPECT_FALSE(textInside(s));

    Strng t("abc");
    t.Allocate(40);  // capacity 48: still inside, with the text kept
    EXPECT_EQ(t.capacity, 48u);
    EXPECT_STREQ(t.text, "abc");
    for (unsigned i = 3; i < t.capacity; ++i) ASSERT_EQ(t.text[i], '\0') << i;
    t.Allocate(100);
    EXPECT_STREQ(t.text, "abc");
    Strng u(t);
    u += "def";
    EXPECT_STREQ(t.text, "abc");
    EXPECT_STREQ(u.text, "abcdef");
}

// Copying from the value's own buffer, short or long, must read the bytes before they are replaced.
TEST(ValueStorage, SourcesInsideTheValuesOwnBuffer) {
    for (unsigned n : {10u, 60u}) {
        SCOPED_TRACE(n);
        const std::string t = text(n);
        DataVar v(t.c_str());
        v = v;
        EXPECT_EQ(bytes(v), t);
        v = std::move(v);
        EXPECT_EQ(bytes(v), t);
        v = v.text + 2;
        EXPECT_EQ(bytes(v), t.substr(2));
        v.appendBytes(v.text, v.len);
        EXPECT_EQ(bytes(v), t.substr(2) + t.substr(2));
        v = v.substr(1, 3);
        EXPECT_EQ(bytes(v), t.substr(3, 3));
        Strng& s = v;
        s = s.text + 1;
        EXPECT_EQ(bytes(v), t.substr(4, 2));

        DataVar w(t.c_str());
        w += w;
        EXPECT_EQ(bytes(w), t + t);
        w.push(w);
        EXPECT_EQ(bytes(w), t + t + t + t);
        w.Concat(3, w.text + 1, 2, w.text);
        EXPECT_EQ(bytes(w), t.substr(1, 3) + t.substr(0, 2));
        EXPECT_EQ(bytes(w + w), t.substr(1, 3) + t.substr(0, 2) + t.substr(1, 3) + t.substr(0, 2));
        w.appendformat("%d", 7);
        EXPECT_EQ(bytes(w), t.substr(1, 3) + t.substr(0, 2) + "7");
    }
}

// The readings a value keeps must be exactly those of its text, whatever built it.
void expectReadingsOfText(const DataVar& v) {
    const long long i = readInt64(v.text);
    const double f = readFloat(v.text);
    EXPECT_EQ(v.toInt64(), i) << bytes(v);
    if (std::isnan(f)) {
        EXPECT_TRUE(std::isnan(v.toFloat())) << bytes(v);
    } else {
        EXPECT_EQ(v.toFloat(), f) << bytes(v);
        EXPECT_EQ(std::signbit(v.toFloat()), std::signbit(f)) << bytes(v);
    }
    EXPECT_EQ(v.isTrue(), static_cast<int>(static_cast<unsigned>(static_cast<unsigned long long>(i))) != 0);
}

TEST(ValueStorage, NumbersReadAsTheirTexts) {
    for (long long n : {0LL, 1LL, -1LL, 99LL, -100LL, 4294967296LL, (1LL << 53) + 1, LLONG_MAX, LLONG_MIN}) {
        DataVar v(n);
        expectReadingsOfText(v);
        DataVar copy(v);
        expectReadingsOfText(copy);
    }
    const double inf = std::numeric_limits<double>::infinity();
    for (double d : {0.0, -0.0, 0.1, -2.5, 1.0 / 3, 1e-14, -1e-14, 1.5e-14, 1e-15, 3e-20, 1e-40, 5e-324, 0.99999999999999989,
                     4503599627370495.5, 9223372036854775807.0, -9223372036854775808.0, 1e19, -1e19, 1e20, 1e300, -1e300,
                     inf, -inf, std::nan("")}) {
        DataVar v(d);
        expectReadingsOfText(v);
        expectReadingsOfText(DataVar(v));
        expectReadingsOfText(-v);
    }
    DataVar zero;
    zero.Init(DT_INT);
    expectReadingsOfText(zero);
}

TEST(ValueStorage, IntegerTextsMatchTheLibrary) {
    for (long long n : {0LL, 7LL, 10LL, 99LL, 100LL, -9LL, -10LL, 123456789012345LL, LLONG_MAX, LLONG_MIN}) {
        char want[32];
        const auto end = std::to_chars(want, want + sizeof want, n).ptr;
        EXPECT_EQ(int64Text(n), std::string(want, end));
    }
}

// Each edit of the text drops the kept readings, so the value reads as its new text.
TEST(ValueStorage, TextEditsDropTheKeptReadings) {
    struct Edit {
        const char* name;
        std::function<void(DataVar&)> apply;
    };
    const Edit edits[] = {
        {"byte written through []", [](DataVar& v) { v.type = DT_STRING; *v[0] = '7'; }},
        {"append", [](DataVar& v) { v += "5"; }},
        {"appendBytes", [](DataVar& v) { v.appendBytes("0", 1); }},
        {"chop", [](DataVar& v) { v.chop(); }},
        {"replace", [](DataVar& v) { v.replace("2", "9"); }},
        {"substring view", [](DataVar& v) { v(0, 1) = "8"; }},
        {"text assignment through Strng", [](DataVar& v) { static_cast<Strng&>(v) = "42"; }},
        {"Strng index", [](DataVar& v) { *static_cast<Strng&>(v)[1] = '0'; }},
        {"reverse", [](DataVar& v) { v.reverse(); }},
        {"trim", [](DataVar& v) { v.TrimLeft(); }},
        {"format", [](DataVar& v) { v.format("%d", 77); }},
        {"Clear", [](DataVar& v) { v.Clear(); }},
        {"setstr", [](DataVar& v) {
             char* p = new char[3];
             std::memcpy(p, "31", 3);
             v.setstr(p);
         }},
        {"fill", [](DataVar& v) { v.fill("6", 2); }},
        {"retag and edit", [](DataVar& v) {
             v.type = DT_STRING;
             v += "1";
             v.type = DT_INT;
         }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        DataVar v(1234LL);
        ASSERT_EQ(v.toInt64(), 1234);
        ASSERT_EQ(v.toFloat(), 1234.0);
        e.apply(v);
        if (v.text) expectReadingsOfText(v);
    }
    DataVar f(2.5);
    ASSERT_EQ(f.toInt64(), 2);
    f.DeAllocate();
    EXPECT_EQ(varError([&] { f.toInt64(); }), "Strng: Invalid  element");
}

// A string read once keeps its reading, and loses it once its text changes.
TEST(ValueStorage, ReadingsOfStringsFollowTheirText) {
    DataVar s("12abc");
    EXPECT_EQ(s.toInt64(), 12);
    s.replace(0, 2, "3");
    EXPECT_EQ(s.toInt64(), 3);
    EXPECT_EQ(s.toFloat(), 3.0);
    DataVar t(s);
    t += "1";
    EXPECT_EQ(t.toInt64(), 3);  // "3abc1"
    DataVar u(BinArray{"9\0" "5", 3});
    EXPECT_EQ(u.toInt64(), 9);
    DataVar w(u);
    EXPECT_EQ(w.toInt64(), 9);
}

}  // namespace
