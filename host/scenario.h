#pragma once

// The scenario language: plain text, one statement a line, `#` starts a comment.

#include "standin/world.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct Statement {
    enum class Kind {
        Freeplay,           // freeplay on|off
        GameState,          // gamestate on|off
        BallAt,             // ball at X Y Z
        BallVelocity,       // ball velocity X Y Z
        BallNone,           // ball none
        CarAt,              // car at X Y Z
        CarNone,            // car none
        CarWheels,          // car wheels N
        CarGround,          // car ground yes|no
        Jump,               // jump on|off
        Tick,               // tick [N]
        Console,            // console WORDS...
        ExpectLog,          // expect log "TEXT"
        ExpectNoLog,        // expect no log
        ExpectBallVelocity, // expect ball velocity X Y Z
        Fault,              // fault OPERATION [N]
        PluginUnload,       // plugin unload
        PluginLoad,         // plugin load
        ModuleReload,       // module reload
        Help,               // help [WORD]
    };

    Kind kind;
    std::string where; // file:line, safe to print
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

inline constexpr std::int64_t maxTicksPerStatement = 1'000'000'000;

// One line; nullopt for a blank or comment line. Throws ScenarioError.
std::optional<Statement> parseStatement(std::string_view line, const std::string& where);

// A whole text; `name` prefixes each location, shown safely. Throws ScenarioError at the first bad
// line.
std::vector<Statement> parseScenario(std::string_view text, const std::string& name);

// The statement as a scenario line that reads back as the same statement.
std::string toText(const Statement& statement);

// Shortest decimal text that reads back as the same float, as C++ reads numbers.
std::string formatNumber(float value);
