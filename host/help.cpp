#include "help.h"

#include "safe_text.h"

#include <algorithm>

const std::vector<StatementForm>& statementForms() {
    static const std::vector<StatementForm> forms = {
        {"freeplay on|off", "in free play or not"},
        {"gamestate on|off", "a running game state or none"},
        {"ball at X Y Z", "puts the ball there (it appears if there was none)"},
        {"ball velocity X Y Z", "sets the ball's velocity"},
        {"ball none", "takes the ball away; it keeps its velocity for when it comes back"},
        {"car at X Y Z", "puts the local car there (it appears if there was none)"},
        {"car none", "takes the car away; it keeps its other properties"},
        {"car wheels N", "N wheels (0 to 4) in contact with something"},
        {"car ground yes|no", "whether any wheel is on the ground"},
        {"jump on|off", "the car's jump input"},
        {"tick [N]", "delivers N viewport tick events (default 1)"},
        {"console WORDS...", "enters a console line: a command and its arguments"},
        {"expect log \"TEXT\"", "the oldest console line not yet checked is exactly TEXT"},
        {"expect no log", "no console line is waiting to be checked"},
        {"expect ball velocity X Y Z", "the ball's velocity is exactly this"},
        {"fault OPERATION [N]", "the N-th next call (default 1) of a host operation throws"},
        {"plugin unload", "stops delivering to the plugin, onUnload, drops it, deleteMe"},
        {"plugin load", "getPlugin, fills the plugin's host objects, onLoad"},
        {"module reload", "unloads the plugin and the module, loads the file again and the plugin"},
        {"help [WORD]", "lists the statements (those that start with WORD)"},
    };
    return forms;
}

std::string helpText(std::string_view word) {
    std::size_t width = 0;
    for (const StatementForm& f : statementForms()) {
        width = std::max(width, f.form.size());
    }
    std::string out;
    for (const StatementForm& f : statementForms()) {
        if (f.form.starts_with(word)) {
            out += "  ";
            out += f.form;
            out.append(width + 2 - f.form.size(), ' ');
            out += f.effect;
            out += '\n';
        }
    }
    if (out.empty()) {
        out = "[host] no statement starts with \"" + safeText(word) + "\"\n";
    }
    return out;
}
