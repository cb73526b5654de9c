#pragma once

#include "ModHostPlugin.h"
#include "engine/module_source.h"
#include "engine/progress.h"
#include "language/scenario.h"
#include "loader/module_file.h"
#include "standin/world.h"
#include "verdict/verdict.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace orbflick::host {

// The module and the plugin in a world, loaded and unloaded in the order the framework keeps,
// and the cooldown's counter, which lives with the module.
class Lifecycle {
public:
    // out gets the module's record line.
    Lifecycle(std::ostream& out, standin::World& world, Progress& progress)
        : out_(out), world_(world), progress_(&progress) {}
    ~Lifecycle() { close(); }
    Lifecycle(const Lifecycle&) = delete;
    Lifecycle& operator=(const Lifecycle&) = delete;

    // Where the steps and the calls into the plugin are marked.
    void reportTo(Progress& progress) { progress_ = &progress; }

    // Loads the module, checks and prints its record and loads the plugin; a module that
    // cannot be used ends as UnusableModule. fetch, when given, is asked for the file before
    // each load of the module; otherwise modulePath is loaded.
    Verdict open(const std::string& modulePath, std::function<ModuleSource()> fetch);
    // Unloads the plugin if it is loaded, then the module.
    Verdict close();
    // Unloads what is loaded and loads the module and the plugin again; a module that cannot
    // be used ends as UnusableModule, at where, and leaves the session without one.
    Verdict reloadModule(const std::string& where);
    // `plugin unload`, `plugin load` and `module reload`; one that does not fit what is loaded
    // is a failed expectation.
    Verdict run(const Statement& statement);

    [[nodiscard]] bool moduleLoaded() const { return module_.has_value(); }
    [[nodiscard]] bool pluginLoaded() const { return pluginLoaded_; }

    // The cooldown's counter as the module keeps it: ticks on which the plugin found a car,
    // since the module was loaded or the last push.
    [[nodiscard]] std::int32_t counted() const { return counted_; }
    // What the plugin finished changes the counter as the module changes its own: a push sets
    // it to 0, then each tick event it handled with a car counts, up to the largest it holds.
    void countTicks(bool pushed, std::size_t withCar);

private:
    // Loads the file fetched and checks and prints its record; throws ModuleError.
    void loadModule();
    // getPlugin, a share, the host objects, onLoad; a failure is told at where.
    Verdict loadPlugin(const std::string& where);
    // Stops delivering, onUnload, drops the share, deleteMe; a failure is told at where, or at
    // the step's name when where is empty.
    Verdict unloadPlugin(const std::string& where, bool atEnd = false);
    // The module's static teardown runs.
    void unloadModule();

    std::ostream& out_;
    standin::World& world_;
    Progress* progress_;
    std::function<ModuleSource()> fetch_;
    std::optional<ModuleFile> module_;
    PluginCreateFn getPlugin_ = nullptr;
    PluginDestroyFn deleteMe_ = nullptr;
    std::shared_ptr<ModHost::Plugin::ModHostPlugin> plugin_;
    bool pluginLoaded_ = false; // getPlugin was called and deleteMe not yet
    std::int32_t counted_ = 0;
};

} // namespace orbflick::host
