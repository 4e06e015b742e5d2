#pragma once

#include <stdexcept>

// A registry value that exists but holds no data: the lookup ends in an
// error rather than a result, and the System Info search stops at once.
class KeyValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
