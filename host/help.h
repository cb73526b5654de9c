#pragma once

#include <string>
#include <string_view>
#include <vector>

// Every statement of the scenario language with its effect in one line. Completion reads the
// words of the forms, so a new statement is listed and completed once it is written here.
struct StatementForm {
    std::string_view form;   // words; `a|b` for a choice, capitals for a value, [..] optional
    std::string_view effect; // what it does, in one line
};

const std::vector<StatementForm>& statementForms();

// `help` for every statement, `help WORD` for those that start with WORD: one line each.
std::string helpText(std::string_view word);
