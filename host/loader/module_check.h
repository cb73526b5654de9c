#pragma once

#include "loader/module_file.h"

#include <string>

namespace orbflick::host {

// What a host finds by name in a module before it trusts anything the module says.
struct ModuleExports {
    const void* exports;
    const void* getPlugin;
    const void* deleteMe;
};

// Checks the exported record against what the host trusts: its versions and flags, its two
// functions being the exported ones, its texts inside the image. Returns what is wrong, or "".
std::string checkDescriptor(const ModuleExports& names, const ImageRanges& image);
std::string checkDescriptor(const ModuleFile& module);

} // namespace orbflick::host
