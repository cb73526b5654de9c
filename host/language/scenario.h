#pragma once

// Reading and writing scenario lines. Plain text, one statement a line, `#` starts a comment;
// what each statement reads as is written once, in the table of language.cpp.

#include "records.h"
#include "standin/ops.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orbflick::host {

struct Statement {
    enum class Kind {
        Freeplay,
        GameState,
        BallAt,
        BallVelocity,
        BallNone,
        CarAt,
        CarNone,
        CarWheels,
        CarGround,
        Jump,
        Tick,
        Console,
        ExpectLog,
        ExpectNoLog,
        ExpectBallVelocity,
        Fault,
        PluginUnload,
        PluginLoad,
        ModuleReload,
        Help,
        Show,
        Quit,
        Exit,
    };

    Kind kind;
    std::string where; // file:line, safe to print
    // Which of these a statement fills follows from its arguments (language.h).
    bool flag = false;
    Vector vector{};
    std::int64_t count = 0;
    std::string text;
    std::vector<std::string> words;
    standin::Op op = standin::Op::IsInFreeplay;
};

// A malformed line; what() reads "file:line: what was wrong".
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One line; nullopt for a blank or comment line. Throws ScenarioError.
std::optional<Statement> parseStatement(std::string_view line, const std::string& where);

// A whole text; `name` prefixes each location, shown safely. Throws ScenarioError at the first bad
// line.
std::vector<Statement> parseScenario(std::string_view text, const std::string& name);

// The statement as a scenario line that reads back as the same statement.
std::string toText(const Statement& statement);

// The word without a leading `+` where a digit, a point or a letter follows it: a number may
// carry that sign, in statements and in the host's options alike.
std::string_view withoutPlus(std::string_view word);

// Shortest decimal text that reads back as the same float, as C++ reads numbers.
std::string formatNumber(float value);

} // namespace orbflick::host
