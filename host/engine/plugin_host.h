#pragma once

#include "engine/expectations.h"
#include "engine/explain.h"
#include "engine/lifecycle.h"
#include "engine/module_source.h"
#include "engine/progress.h"
#include "engine/world_changes.h"
#include "language/scenario.h"
#include "standin/world.h"
#include "verdict/verdict.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace orbflick::host {

// One session: a stand-in world and the module, driven the way the framework drives a plugin,
// with every expectation checked as it comes. The module and the plugin can be unloaded and
// loaded again during the session; the world keeps its state. This delivers the ticks and the
// commands and reports what they did; the module's life, the world's changes and the
// expectations each keep their own state (lifecycle.h, world_changes.h, expectations.h).
class PluginHost {
public:
    // out, the session's output, gets console lines, push reports, explanations and the trace;
    // how each step ended is returned, never written.
    PluginHost(std::ostream& out, bool trace, bool explain = false);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Loads the module, checks and prints its record and loads the plugin; a module that
    // cannot be used ends as UnusableModule. fetch, when given, is asked for the file before
    // each load of the module (a private copy, for example); otherwise modulePath is loaded.
    Verdict open(const std::string& modulePath,
                 std::function<ModuleSource()> fetch = std::function<ModuleSource()>());
    // Called after each tick of a run of ticks with the number of that tick in the run, from 1;
    // false ends the run there, held.
    using AfterTick = std::function<bool(std::int64_t tick)>;
    // Held, Quit, Interrupted or Stopped between two ticks (a request heard), or a failure.
    Verdict run(const Statement& statement, const AfterTick& afterTick = AfterTick());
    // Unloads the plugin if it is loaded, then the module.
    Verdict close();

    // Unloads what is loaded and loads the module and the plugin again; a module that cannot
    // be used ends as UnusableModule, at where, and leaves the session without one.
    Verdict reloadModule(const std::string& where);

    // Where the session's progress is written and its requests read; by default memory of its
    // own. Set before open().
    void reportTo(Progress& progress);
    [[nodiscard]] Progress& progress() { return *progress_; }

    [[nodiscard]] bool moduleLoaded() const { return lifecycle_.moduleLoaded(); }
    [[nodiscard]] bool pluginLoaded() const { return lifecycle_.pluginLoaded(); }
    [[nodiscard]] standin::World& world() { return world_; }
    // Pushes seen so far: the plugin setting the ball's velocity.
    [[nodiscard]] std::int64_t pushes() const { return pushes_; }
    // The cooldown's counter as the module keeps it: ticks on which the plugin found a car,
    // since the module was loaded or the last push.
    [[nodiscard]] std::int32_t counted() const { return lifecycle_.counted(); }
    // `show`: the world as statements that build it again, then the rest as `#` lines.
    void show() const;

private:
    Verdict deliver(const Statement& statement, const AfterTick& afterTick);
    // One tick event, the counter kept as the module keeps its own.
    void tick();
    // A request to interrupt or stop, turned into what the statement ends with.
    Verdict requestHeard(const Statement& statement, std::int64_t done);

    std::ostream& out_;
    Progress ownProgress_;
    Progress* progress_ = &ownProgress_;
    standin::World world_;
    WorldChanges changes_{world_.scene};
    Expectations expectations_{world_};
    std::optional<ShotExplainer> explainer_;
    std::int64_t ticks_ = 0; // viewport ticks delivered so far
    std::int64_t pushes_ = 0;
    bool pushedNow_ = false; // the plugin set the ball's velocity in what is being delivered
    bool byCommand_ = false; // what is being delivered, for the push report
    // Last, so that whatever the plugin does as it goes still reaches all of the above.
    Lifecycle lifecycle_{out_, world_, ownProgress_};
};

} // namespace orbflick::host
