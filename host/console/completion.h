#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orbflick::host {

// The words that can complete `partial` when the line so far reads `before`: statement words
// first, then the words each statement takes after them (choices, the operations `fault`
// accepts, `orbflick` after `console`, statement words after `help`), nothing where a number
// or a text is to be typed. In the order of the language's table, each once.
std::vector<std::string> completions(std::string_view before, std::string_view partial);

} // namespace orbflick::host
