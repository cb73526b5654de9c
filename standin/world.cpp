/*
 * Holds the scene, armed faults, journal and registrations that the wrappers act on. A fallible
 * call on a wrapper with a world passes through enter, which may throw in its place, and then
 * hands its outcome to record for the live listener and the journal. Destructors skip enter and
 * report through wrapperGone or hostObjectGone. In the other direction, raise and runCommand call
 * the stored callbacks. Weak pointers let the world reach the host objects even after it has given
 * up its own shares.
 */
#include "standin/world.h"

#include "call_note.h"

#include <charconv>
#include <utility>

namespace standin {

std::string_view targetName(Target target) {
    switch (target) {
    case Target::Server:
        return "server";
    case Target::Ball:
        return "ball";
    case Target::Car:
        return "car";
    case Target::None:
        break;
    }
    return "";
}

std::string Call::text() const {
    std::string out(opName(op));
    if (target != Target::None) {
        out += ' ';
        out += targetName(target);
        out += '#';
        out += std::to_string(serial);
    }
    if (!arguments.empty()) {
        out += ' ';
        out += arguments;
    }
    if (threw) {
        out += " threw";
    } else if (!result.empty()) {
        out += " -> ";
        out += result;
    }
    return out;
}

HostFault::HostFault(Op op)
    : std::runtime_error("injected fault in " + std::string(opName(op))), op_(op) {}

std::string formatFloat(float value) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc{} ? std::string(buffer, end) : std::string("?");
}

std::string formatVector(const Vector& v) {
    // Appending, not `"(" + ...`: the latter trips a false -Wrestrict in g++ 12 at -O3.
    std::string out = "(";
    out += formatFloat(v.x);
    out += ", ";
    out += formatFloat(v.y);
    out += ", ";
    out += formatFloat(v.z);
    out += ')';
    return out;
}

World::World()
    : game_(newGameWrapper(this)), consoleManager_(newConsoleManager(this)), gameWeak_(game_),
      consoleWeak_(consoleManager_) {}

std::atomic<std::atomic<std::uint32_t>*> callNote{nullptr};

World::~World() {
    // A note this world pointed somewhere may go with whoever made it.
    noteLastCallIn(nullptr);
    // Shares the world handed out may outlive it; they go quiet instead of dangling.
    if (const auto game = gameWeak_.lock()) {
        // This has to happen before the members are destroyed: if game_ then drops the last share,
        // the wrapper's destructor finds a null world and does not report to a journal being torn
        // down.
        forget(*game);
    }
    if (const auto console = consoleWeak_.lock()) {
        forget(*console);
    }
}

std::shared_ptr<GameWrapper> World::gameWrapper() const {
    return gameWeak_.lock();
}
std::shared_ptr<CVarManagerWrapper> World::cvarManager() const {
    return consoleWeak_.lock();
}

void World::releaseHostShares() {
    game_.reset();
    consoleManager_.reset();
}

long World::gameWrapperUseCount() const {
    return gameWeak_.use_count();
}
long World::cvarManagerUseCount() const {
    return consoleWeak_.use_count();
}

std::vector<std::string> World::journalTexts() const {
    std::vector<std::string> texts;
    texts.reserve(journal_.size());
    for (const Call& call : journal_) {
        texts.push_back(call.text());
    }
    return texts;
}

void World::clearJournal() {
    journal_.clear();
    // With a wrapper still alive the numbering goes on; restarting it could give a new wrapper the
    // serial of a live one, and the journal could not tell them apart.
    if (liveWrappers_ == 0) {
        serial_ = 0;
    }
}

void World::failOn(Op op, unsigned nth) {
    if (!isFallible(op)) {
        throw std::invalid_argument(std::string(opName(op)) + " cannot be made to throw");
    }
    faults_[static_cast<std::size_t>(op)] = nth;
}

// The size is read afresh each round, so a hook that a callback adds for the same event runs in
// this same pass and is counted.
std::size_t World::raise(const std::string& event) {
    std::size_t ran = 0;
    // Indexing, not iterators: a callback may hook more events, and a deque keeps the
    // elements in place as it grows.
    for (std::size_t i = 0; i < hooks_.size(); ++i) {
        if (hooks_[i].event == event) {
            hooks_[i].callback(event);
            ++ran;
        }
    }
    return ran;
}

bool World::runCommand(const std::string& name, const std::vector<std::string>& args) {
    bool found = false;
    for (std::size_t i = 0; i < commands_.size(); ++i) {
        if (commands_[i].name == name) {
            commands_[i].callback(args);
            found = true;
        }
    }
    return found;
}

// Destroying a std::function runs code of whoever made it, so a plugin's module must still be
// loaded here. Not for use inside a callback, which would be destroyed while it runs.
void World::dropRegistrations() {
    commands_.clear();
    hooks_.clear();
}

void World::noteLastCallIn(std::atomic<std::uint32_t>* slot) {
    if (slot != nullptr) {
        callNote.store(slot);
    } else {
        // Only this world's own: another may have pointed the note elsewhere since.
        std::atomic<std::uint32_t>* mine = lastCall_;
        // On a mismatch the exchange overwrites its first argument with the current pointer, hence
        // a local copy rather than lastCall_ itself.
        callNote.compare_exchange_strong(mine, nullptr);
    }
    lastCall_ = slot;
}

void World::enter(Op op, Target target, std::uint32_t serial, const std::string& arguments) {
    unsigned& due = faults_[static_cast<std::size_t>(op)];
    // Zero means unarmed and is tested first, so the unsigned count cannot wrap. After failOn(op,
    // 3) two calls lower it to 2 and 1 and go on; the third reaches 0 and throws, which leaves the
    // fault disarmed for later calls.
    if (due == 0 || --due != 0) {
        return;
    }
    if (wants()) {
        record(Call{op, target, serial, arguments, {}, true});
    }
    throw HostFault(op);
}

void World::record(Call call) {
    if (callListener_) {
        callListener_(call);
    }
    if (journaling_) {
        journal_.push_back(std::move(call));
    }
}

std::uint32_t World::nextSerial() {
    return ++serial_;
}

void World::wrapperGone(Op op, Target target, std::uint32_t serial) {
    --liveWrappers_;
    if (wants()) {
        record(Call{op, target, serial, {}, {}, false});
    }
}

void World::hostObjectGone(Op op) {
    if (!wants()) {
        return;
    }
    // Which shares are left at this moment shows the order in which a module released them.
    std::string arguments =
        op == Op::DestroyGameWrapper
            ? "(cvarManager shares " + std::to_string(cvarManagerUseCount()) + ")"
            : std::string();
    record(Call{op, Target::None, 0, std::move(arguments), {}, false});
}

} // namespace standin
