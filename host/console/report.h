#pragma once

#include <ostream>
#include <string_view>

namespace orbflick::host {

// What starts every line of a failure the host reports.
inline constexpr std::string_view reportLead = "orbflick-host: ";

// Every failure the host reports is one line on the stream given, after the program's name.
inline void report(std::ostream& err, std::string_view what) {
    err << reportLead << what << std::endl;
}

} // namespace orbflick::host
