#pragma once

#include <string_view>

namespace orbflick::host {

// The file of the module this process loads, as its system's loader is given it: noted before
// the module's own code first runs, for a crash handler, which may neither allocate nor lock,
// to tell the module's frames from the others'.
void noteModuleFile(std::string_view file);
// What was noted last; "" before. Safe in a signal handler: a buffer of fixed size.
std::string_view notedModuleFile();

} // namespace orbflick::host
