#pragma once

#include <string>

namespace orbflick::host {

// The module the host loads without --module: beside the program in the build tree and on
// Windows, ../lib/orbflick/ in an installed tree.
std::string defaultModulePath();

} // namespace orbflick::host
