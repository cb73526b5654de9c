#pragma once

#include <string>
#include <string_view>

// `help` for every statement, `help WORD` for those that start with WORD: one line each, the
// form and its effect, from the language's table.
std::string helpText(std::string_view word);
