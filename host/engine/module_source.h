#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace orbflick::host {

// A module that cannot be loaded or whose record fails the check.
class ModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the module is loaded from: the file to load, the name to show for it, and what to do
// once the host is done with the file, told whether the module stays loaded from it (false
// when the file was refused or the record check failed).
struct ModuleSource {
    std::string load;
    std::string shown;
    std::function<void(bool kept)> done;
};

} // namespace orbflick::host
