#include "session.h"

#include "elf_symbols.h"

#include <stdexcept>

// file_ is declared first in the class, so the module is open before the other members look things
// up in it.
LoadedModule::LoadedModule()
    : file_(ORBFLICK_MODULE_PATH),
      descriptor_(static_cast<const PluginDescriptor*>(file_.symbol("exports"))),
      getPlugin_(file_.function<PluginCreateFn>("getPlugin")),
      deleteMe_(file_.function<PluginDestroyFn>("deleteMe")),
      ticks_(static_cast<std::int32_t*>(
          findLocalSymbol(file_.handle(), file_.path(), "_ZL14ticksSinceShot"))) {
    if (descriptor_ == nullptr || getPlugin_ == nullptr || deleteMe_ == nullptr ||
        ticks_ == nullptr) {
        throw std::runtime_error("module lacks an entry point or its counter");
    }
}

Session::~Session() {
    unload();
}

void Session::unload() {
    world.dropRegistrations();
    // Resetting an empty optional does nothing, so the destructor can repeat this step after an
    // explicit unload.
    module.reset();
}

ModHost::Plugin::ModHostPlugin& Session::makePlugin() {
    // getPlugin returns a pointer to a shared_ptr, hence two dereferences; the reference handed
    // out owns nothing.
    ModHost::Plugin::ModHostPlugin& plugin = **module->getPlugin();
    plugin.cvarManager = world.cvarManager();
    plugin.gameWrapper = world.gameWrapper();
    return plugin;
}

ModHost::Plugin::ModHostPlugin& Session::loadPlugin() {
    ModHost::Plugin::ModHostPlugin& plugin = makePlugin();
    plugin.onLoad();
    return plugin;
}

void Session::tick(int count) {
    for (int i = 0; i < count; ++i) {
        world.raise(tickEvent);
    }
}

bool Session::command(const std::vector<std::string>& args) {
    return world.runCommand("orbflick", args);
}

void Session::pressBall() {
    world.scene.freeplay = true;
    world.scene.gameState = true;
    world.scene.ball = standin::Ball{{3, 4, 0}, {10, 20, 30}};
    world.scene.car = standin::Car{{0, 0, 0}, inputFlagJump, 4, false};
}

void Session::startJournal() {
    world.setJournaling(true);
    world.clearJournal();
}
