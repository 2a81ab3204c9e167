// The scalar reading: which handles pass, what each nil rule makes of the nil object, and the caller's error text.
#include "values/scalar_read.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "test_helpers.h"

namespace {

// What readScalar gives under a rule: the value's bytes and letter, or the error text.
std::string reading(const Variant& v, NilRule rule, const char* error = kNotDataVariable) {
    std::string got;
    std::string err = varError([&] {
        const DataVar& d = readScalar(v, rule, error);
        got = bytes(d) + "/" + static_cast<char>(d.type);
    });
    return err == "(no exception)" ? got : err;
}

TEST(ScalarRead, HandlesAndNilRules) {
    Variant number(42);
    Variant text("ab");
    Variant list(DT_LIST);
    Variant hash(DT_HASH);
    Variant nil(DT_NIL);
    Variant empty(1);
    Variant taken(std::move(empty));  // leaves `empty` without object
    Variant pointer(&number);
    Variant reference;
    reference.refer(number.obj);
    struct Case {
        const char* name;
        const Variant* value;
        const char* refused;
        const char* empty;
        const char* textless;
    } cases[] = {
        {"integer", &number, "42/i", "42/i", "42/i"},
        {"string", &text, "ab/s", "ab/s", "ab/s"},
        {"reference", &reference, "42/i", "42/i", "42/i"},
        {"nil object", &nil, "Not a data variable", "/d", "(no text)/d"},
        {"list", &list, "Not a data variable", "Not a data variable", "Not a data variable"},
        {"hash", &hash, "Not a data variable", "Not a data variable", "Not a data variable"},
        {"no object", &empty, "Not a data variable", "Not a data variable", "Not a data variable"},
        {"pointer to a scalar", &pointer, "Not a data variable", "Not a data variable", "Not a data variable"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reading(*c.value, NilRule::refused), c.refused) << c.name;
        EXPECT_EQ(reading(*c.value, NilRule::empty), c.empty) << c.name;
        EXPECT_EQ(reading(*c.value, NilRule::textless), c.textless) << c.name;
    }
    EXPECT_EQ(reading(list, NilRule::empty, "fwrite writes scalars only."), "fwrite writes scalars only.");
    // The textless nil has no text to read.
    EXPECT_EQ(varError([&] { readScalar(nil, NilRule::textless).getstr(); }), "Strng: Invalid  element");
}

TEST(ScalarRead, WritableScalarChangesTheValueInPlaceAndRefusesNil) {
    Variant number(7);
    writableScalar(number).incdec(1);
    EXPECT_EQ(bytes(*number.scalar()), "8");
    Variant nil(DT_NIL);
    EXPECT_EQ(varError([&] { writableScalar(nil, "x"); }), "x");
}

}  // namespace
