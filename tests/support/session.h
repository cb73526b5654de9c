#pragma once

#include "ModHostPlugin.h"
#include "loader/module_file.h"
#include "standin/world.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline const std::string tickEvent = "Function Engine.GameViewportClient.Tick";
inline const std::string greeting = "Point your belly to the ball and Jump!";
inline const std::string shotLine = "I'm shooting!";

// The module loaded by file name with its entry points found by name, as the framework does.
class LoadedModule {
public:
    LoadedModule();

    [[nodiscard]] const PluginDescriptor& descriptor() const { return *descriptor_; }
    [[nodiscard]] std::shared_ptr<ModHost::Plugin::ModHostPlugin>* getPlugin() const {
        return getPlugin_();
    }
    void deleteMe() const { deleteMe_(); }
    [[nodiscard]] void* symbol(const char* name) const { return file_.symbol(name); }
    // The module's private cooldown counter.
    [[nodiscard]] std::int32_t& ticksSinceShot() const { return *ticks_; }

private:
    orbflick::host::ModuleFile file_;
    const PluginDescriptor* descriptor_;
    PluginCreateFn getPlugin_;
    PluginDestroyFn deleteMe_;
    std::int32_t* ticks_;
};

// A world and a loaded module, with the host's duties done on teardown: registrations dropped
// before the module goes, which happens before the world goes.
class Session {
public:
    Session() = default;
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    standin::World world;
    std::optional<LoadedModule> module{std::in_place};

    // getPlugin, then the host's fill of both fields from the world.
    ModHost::Plugin::ModHostPlugin& makePlugin();
    // makePlugin and onLoad.
    ModHost::Plugin::ModHostPlugin& loadPlugin();
    void unload();

    void tick(int count = 1);
    bool command(const std::vector<std::string>& args = {});
    std::int32_t& ticks() { return module->ticksSinceShot(); }

    // Free play with a car whose underside presses the ball: car at (0, 0, 0), four contacts,
    // none on the ground, jump held; ball at (3, 4, 0) moving at (10, 20, 30).
    void pressBall();

    // The journal from here on, with wrapper numbering restarted.
    void startJournal();
};
