// The nil scalars and the error of the scalar reading.
#include "values/scalar_read.h"

DataVar const& emptyNilScalar() {
    static const DataVar nil = [] {
        DataVar d("");
        d.type = DT_NIL;
        return d;
    }();
    return nil;
}

DataVar const& textlessNilScalar() {
    static const DataVar nil;
    return nil;
}

void raiseNotScalar(const char* error) { throw VarTypeException(error); }
