#pragma once

#include <ostream>
#include <string_view>

namespace orbflick::host {

// Every failure the host reports is one line on the stream given, after the program's name.
inline void report(std::ostream& err, std::string_view what) {
    err << "orbflick-host: " << what << std::endl;
}

} // namespace orbflick::host
