#pragma once

#include <stdexcept>
#include <string>

namespace gelmira {

// An error that ends the current tick or command. Its message is the program's
// own text and is shown to the operator as it stands.
class GelmiraError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that should have been a whole number was not (a setting, a grade code,
// a well number ...). Ends the tick like any other error.
class ConversionError : public GelmiraError {
public:
    using GelmiraError::GelmiraError;
};

} // namespace gelmira
