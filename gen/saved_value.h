// Saving a variable for the length of a scope: the value it had is put back however the scope ends.
#pragma once

#include <utility>

template <class T>
class SavedValue {
public:
    // Keeps the variable's value; it is put back when the object ends.
    explicit SavedValue(T& place) : place_(place), saved_(place) {}
    // Keeps the variable's value and gives it the new one until the object ends.
    SavedValue(T& place, T value) : place_(place), saved_(place) { place_ = std::move(value); }
    ~SavedValue() { place_ = std::move(saved_); }
    SavedValue(const SavedValue&) = delete;
    SavedValue& operator=(const SavedValue&) = delete;

private:
    T& place_;
    T saved_;
};
