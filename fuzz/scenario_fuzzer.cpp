// libFuzzer target for the scenario reader: no input may crash it or trip a sanitizer, every
// rejection must be one clear line naming the place, and every accepted statement must write
// back as itself.
#include "language/scenario.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace orbflick::host;

namespace {

[[noreturn]] void broken(const char* what, std::string_view detail) {
    std::fprintf(stderr, "scenario_fuzzer: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        for (const Statement& statement : parseScenario(text, "input")) {
            const std::string line = toText(statement);
            const std::optional<Statement> again = parseStatement(line, "again");
            if (!again || toText(*again) != line) {
                broken("a statement does not write back as itself", line);
            }
        }
    } catch (const ScenarioError& e) {
        const std::string_view message = e.what();
        const std::size_t colon = message.find(": ");
        const bool placed =
            message.starts_with("input:") && colon != std::string_view::npos && colon > 6 &&
            message.substr(6, colon - 6).find_first_not_of("0123456789") == std::string_view::npos;
        if (!placed || colon + 2 >= message.size() ||
            message.find('\n') != std::string_view::npos) {
            broken("a rejection is not one clear line with its place", message);
        }
    }
    return 0;
}
