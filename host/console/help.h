#pragma once

#include <string>
#include <string_view>

namespace orbflick::host {

// `help` for every statement and where the manual is, `help WORDS` for those that start with
// WORDS (a statement's words, one blank between them): one line each, the form and its
// effect, from the language's table; then the topic WORDS names, if there is one.
std::string helpText(std::string_view words);

} // namespace orbflick::host
