#pragma once

#include <string>
#include <string_view>
#include <vector>

// The words that can complete `partial` when the line so far reads `before`: statement words
// first, then the words each statement takes after them (choices, operation names after
// `fault`, `orbflick` after `console`, statement words after `help`). In form order, each once.
std::vector<std::string> completions(std::string_view before, std::string_view partial);
