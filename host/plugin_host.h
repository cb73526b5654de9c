#pragma once

#include "ModHostPlugin.h"
#include "module_file.h"
#include "scenario.h"
#include "standin/world.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

// A module that cannot be loaded or whose record fails the check.
class ModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks the exported record against what the host trusts; returns what is wrong, or "".
std::string checkDescriptor(const ModuleFile& module);

// One session: a stand-in world and one load of the module, driven the way the framework
// drives a plugin, with every expectation checked as it comes.
class PluginHost {
public:
    enum class Outcome { Ok, ExpectationFailed, PluginFailed };

    // out gets console lines, push reports and the trace; err gets failures.
    PluginHost(std::ostream& out, std::ostream& err, bool trace);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Loads the module, checks and prints its record, makes the plugin, fills it and calls
    // onLoad. Throws ModuleError when the module cannot be used.
    Outcome open(const std::string& modulePath);
    Outcome run(const Statement& statement);
    // Stops delivering, onUnload, drops the host's share, deleteMe, unloads the module.
    Outcome close();

    [[nodiscard]] standin::World& world() { return world_; }
    // Pushes seen so far: the plugin setting the ball's velocity.
    [[nodiscard]] std::int64_t pushes() const { return pushes_; }

private:
    Outcome deliver(const Statement& statement);
    Outcome expect(const Statement& statement);
    Outcome pluginFailed(const std::string& where, const std::string& what);
    template <typename F> Outcome guarded(const std::string& where, F&& action);

    std::ostream& out_;
    std::ostream& err_;
    standin::World world_;
    std::optional<ModuleFile> module_;
    PluginDestroyFn deleteMe_ = nullptr;
    std::shared_ptr<ModHost::Plugin::ModHostPlugin> plugin_;
    std::size_t checked_ = 0; // console lines already matched by expectations
    std::int64_t ticks_ = 0;  // viewport ticks delivered so far
    std::int64_t pushes_ = 0;
    bool byCommand_ = false; // what is being delivered, for the push report
    standin::Car car_;       // the car's properties, kept while there is no car
    standin::Ball ball_;     // likewise for the ball
};
