#include "loader/module_note.h"

#include <algorithm>
#include <array>

namespace orbflick::host {

namespace {

// Longer names are noted as none: a handler must not take another file for the module.
std::array<char, 4096> noted{};
std::size_t notedSize = 0;

} // namespace

void noteModuleFile(std::string_view file) {
    notedSize = 0;
    if (file.size() <= noted.size()) {
        std::copy(file.begin(), file.end(), noted.begin());
        notedSize = file.size();
    }
}

std::string_view notedModuleFile() {
    return {noted.data(), notedSize};
}

} // namespace orbflick::host
