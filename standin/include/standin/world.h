#pragma once

// Control side of the stand-in SDK library: the scriptable game world behind the wrappers.
// Tests and tools include this; a plugin module never does.

#include "standin/ops.h"
#include "wrappers.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct Car {
    Vector location{};
    std::uint32_t inputFlags = 0;
    int wheelContacts = 0;
    bool wheelOnGround = false;
};

struct Ball {
    Vector location{};
    Vector velocity{};
};

struct Scene {
    bool freeplay = false;
    bool gameState = false;
    std::optional<Ball> ball;
    std::optional<Car> car;
};

enum class Target : std::uint8_t { None, Server, Ball, Car };
PLUGINSDK_API std::string_view targetName(Target target);

// One journaled host call: its arguments and its result as text.
struct PLUGINSDK_API Call {
    Op op;
    Target target = Target::None; // the wrapper the call was made on
    std::uint32_t serial = 0;
    std::string arguments;
    std::string result;
    bool threw = false;

    // For example: `ActorWrapper::operator bool car#1 -> true`.
    [[nodiscard]] std::string text() const;
};

// What an injected fault throws.
class PLUGINSDK_API HostFault : public std::runtime_error {
public:
    explicit HostFault(Op op);
    [[nodiscard]] Op op() const noexcept { return op_; }

private:
    Op op_;
};

// Shortest text that reads back as the same float.
PLUGINSDK_API std::string formatFloat(float value);
PLUGINSDK_API std::string formatVector(const Vector& v);

} // namespace standin

// What the SDK's wrappers hold of the world: the stand-in's World is one.
struct PLUGINSDK_API SdkWorld {
protected:
    SdkWorld() = default;
    ~SdkWorld() = default;
    SdkWorld(const SdkWorld&) = default;
    SdkWorld& operator=(const SdkWorld&) = default;
    static GameWrapper* newGameWrapper(SdkWorld* world) { return new GameWrapper(world); }
    static CVarManagerWrapper* newConsoleManager(SdkWorld* world) {
        return new CVarManagerWrapper(world);
    }
    static void forget(GameWrapper& game) { game.world_ = nullptr; }
    static void forget(CVarManagerWrapper& console) { console.world_ = nullptr; }
};

namespace standin {

class PLUGINSDK_API World : public SdkWorld {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Scene scene;

    // Shares of the host objects this world made; the world keeps one of each until
    // releaseHostShares().
    [[nodiscard]] std::shared_ptr<GameWrapper> gameWrapper() const;
    [[nodiscard]] std::shared_ptr<CVarManagerWrapper> cvarManager() const;
    void releaseHostShares();
    [[nodiscard]] long gameWrapperUseCount() const;
    [[nodiscard]] long cvarManagerUseCount() const;

    // Journal of host calls, off until enabled. Clearing it while no wrapper is alive also
    // restarts wrapper numbering at 1, so expected call lists can name wrappers.
    void setJournaling(bool on) { journaling_ = on; }
    [[nodiscard]] bool journaling() const { return journaling_; }
    [[nodiscard]] const std::vector<Call>& journal() const { return journal_; }
    [[nodiscard]] std::vector<std::string> journalTexts() const;
    void clearJournal();
    // Called with each call as it is journaled (for live tracing).
    void onCall(std::function<void(const Call&)> listener) { callListener_ = std::move(listener); }
    // Where every host call notes itself as it begins and as it returns (see callUnderWay),
    // with no journal needed: a supervisor reads it after the process that made the call has
    // gone. One place for the process, as a call notes itself before it touches its object,
    // which may be none. Null for nowhere.
    void noteLastCallIn(std::atomic<std::uint32_t>* slot);

    // The nth next call of op (1 = the very next) throws HostFault instead of acting.
    void failOn(Op op, unsigned nth = 1);
    void clearFaults() { faults_.fill(0); }
    // Which next call of op throws (1 = the very next), or 0 when no fault is armed for it.
    [[nodiscard]] unsigned faultDue(Op op) const {
        return isFallible(op) ? faults_[static_cast<std::size_t>(op)] : 0;
    }

    struct Command {
        std::string name;
        std::function<void(std::vector<std::string>)> callback;
        std::string description;
        unsigned char permission;
    };
    struct Hook {
        std::string event;
        std::function<void(std::string)> callback;
    };
    [[nodiscard]] const std::deque<Command>& commands() const { return commands_; }
    [[nodiscard]] const std::deque<Hook>& hooks() const { return hooks_; }
    // Runs every callback hooked to event, passing the event name; returns how many ran.
    std::size_t raise(const std::string& event);
    // Runs every callback registered under name with args; false when there is none.
    bool runCommand(const std::string& name, const std::vector<std::string>& args);
    // Stops delivering: forgets every command and hook.
    void dropRegistrations();

    [[nodiscard]] const std::vector<std::string>& console() const { return console_; }
    // Forgets the console lines, keeping the storage (for long benchmark runs).
    void clearConsole() { console_.clear(); }
    void onConsoleLine(std::function<void(const std::string&)> listener) {
        consoleListener_ = std::move(listener);
    }

    // Called whenever the plugin sets the ball's velocity, with the velocity before and after.
    void onBallVelocitySet(std::function<void(const Vector&, const Vector&)> listener) {
        velocityListener_ = std::move(listener);
    }

    // Wrappers handed out and not yet destroyed.
    [[nodiscard]] int liveWrappers() const { return liveWrappers_; }

private:
    friend class ::ActorWrapper;
    friend class ::VehicleWrapper;
    friend class ::CarWrapper;
    friend class ::BallWrapper;
    friend class ::ServerWrapper;
    friend class ::GameWrapper;
    friend class ::CVarManagerWrapper;

    // Throws when a fault is due for op, journaling the call as one that threw.
    void enter(Op op, Target target = Target::None, std::uint32_t serial = 0,
               const std::string& arguments = {});
    void record(Call call);
    std::uint32_t nextSerial();
    // A wrapper's destructor: one fewer alive, and the destruction journaled.
    void wrapperGone(Op op, Target target, std::uint32_t serial);
    void hostObjectGone(Op op);
    [[nodiscard]] bool wants() const { return journaling_ || callListener_; }

    bool journaling_ = false;
    std::vector<Call> journal_;
    std::function<void(const Call&)> callListener_;
    std::atomic<std::uint32_t>* lastCall_ = nullptr; // what this world pointed the note at
    std::array<unsigned, fallibleOpCount> faults_{};
    std::deque<Command> commands_;
    std::deque<Hook> hooks_;
    std::vector<std::string> console_;
    std::function<void(const std::string&)> consoleListener_;
    std::function<void(const Vector&, const Vector&)> velocityListener_;
    std::uint32_t serial_ = 0;
    int liveWrappers_ = 0;
    std::shared_ptr<GameWrapper> game_;
    std::shared_ptr<CVarManagerWrapper> consoleManager_;
    std::weak_ptr<GameWrapper> gameWeak_;
    std::weak_ptr<CVarManagerWrapper> consoleWeak_;
};

} // namespace standin
