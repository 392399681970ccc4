#pragma once

#include <stdexcept>
#include <string>

// A change of the data tree that could not be made; the text says which file
// and why, and the tree is as it was before the change began.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const std::string& what) : std::runtime_error(what) { }
};
