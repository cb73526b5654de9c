// A plugin that passes every check and then fails hard in one place (FAULT_AT_...) in one way
// (FAULT_BY_...): a crash, a trap, a call that never returns, an abort, an exit of its own, an
// exception, a host call on a car that is none (NULL_CAR), a breakpoint's trap, or a call
// through a null pointer; or, for a sanitized build, a read
// of freed memory or a signed overflow, which only a sanitizer stops (a build without goes on
// to an abort). The lines marked `fault:` are named by the tests that check a crash's frames.
// FAULT_AT_LIFE fails in each step of its life: onLoad, onUnload and deleteMe.
// FAULT_AT_TICK with FAULT_BY_SLOW fails nothing: each tick takes a fifth of a second, so that a
// run of ticks outlasts a short timeout that no single call does.
// It registers the command "orbflick" and the tick event; each tick asks for the local car.
// onUnload and deleteMe say on the console that they ran, to show the order of an end.
#include "ModHostPlugin.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The tick on which a fault in the tick event strikes.
constexpr int faultyTick = 3;

// Unused by a slow module, which fails nothing.
#if defined(FAULT_BY_NULL_CAR)
// The crash is the host's, inside the call: the sanitizers are not to stop it at the call.
__attribute__((no_sanitize("undefined")))
#endif
[[noreturn, maybe_unused]] void
fail() {
#if defined(FAULT_BY_CRASH)
    // Not a null pointer: the sanitizers let this store through, and the hardware refuses it.
    static volatile std::uintptr_t nowhere = 16;
    *reinterpret_cast<volatile int*>(nowhere) = 1; // fault: crash
#elif defined(FAULT_BY_TRAP)
    __builtin_trap(); // fault: trap
#elif defined(FAULT_BY_ABORT)
    std::abort(); // fault: abort
#elif defined(FAULT_BY_EXIT)
    std::exit(7);
#elif defined(FAULT_BY_EXIT_ONE)
    std::exit(1); // the status a sanitizer's report ends a process with
#elif defined(FAULT_BY_USE_AFTER_FREE)
    int* volatile freed = new int(1);
    delete freed;
    const volatile int read = *freed;
    (void)read;
#elif defined(FAULT_BY_OVERFLOW)
    const volatile int most = std::numeric_limits<int>::max();
    const volatile int over = most + 1;
    (void)over;
#elif defined(FAULT_BY_BREAKPOINT)
    __asm__ volatile("int3"); // fault: breakpoint
#elif defined(FAULT_BY_NULL_CALL)
    static void (*volatile nothing)() = nullptr;
    nothing(); // fault: null call
#elif defined(FAULT_BY_HANG)
    for (volatile bool forever = true; forever;) { // fault: hang
    }
#elif defined(FAULT_BY_NULL_CAR)
    static CarWrapper* volatile none = nullptr;
    (void)none->GetInput(); // fault: null car
#elif defined(FAULT_BY_THROW)
    throw std::runtime_error("thrown on purpose");
#endif
    std::abort();
}

class Faulty : public ModHost::Plugin::ModHostPlugin {
public:
    void onLoad() override {
#if defined(FAULT_AT_ON_LOAD) || defined(FAULT_AT_LIFE)
        fail(); // fault: in onLoad
#endif
        cvarManager->registerNotifier(
            "orbflick",
            [this](std::vector<std::string> /*args*/) {
                (void)gameWrapper->IsInFreeplay();
#if defined(FAULT_AT_COMMAND)
                fail(); // fault: in the command
#endif
            },
            "", 0);
        gameWrapper->HookEvent("Function Engine.GameViewportClient.Tick", [this](std::string) {
            const CarWrapper car = gameWrapper->GetLocalCar();
            (void)car;
#if defined(FAULT_AT_TICK) && defined(FAULT_BY_SLOW)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
#elif defined(FAULT_AT_TICK)
            if (++ticks_ == faultyTick) {
                fail(); // fault: in a tick
            }
#endif
        });
    }
    void onUnload() override {
#if defined(FAULT_AT_ON_UNLOAD) || defined(FAULT_AT_LIFE)
        fail();
#endif
        cvarManager->log("onUnload ran");
    }

private:
    int ticks_ = 0;
};

std::shared_ptr<ModHost::Plugin::ModHostPlugin> plugin;

#if defined(FAULT_AT_STATIC_SET_UP) || defined(FAULT_AT_TEARDOWN)
struct Static {
    Static() {
#if defined(FAULT_AT_STATIC_SET_UP)
        fail(); // fault: in the static set-up
#endif
    }
    ~Static() {
#if defined(FAULT_AT_TEARDOWN)
        fail();
#endif
    }
    Static(const Static&) = delete;
    Static& operator=(const Static&) = delete;
} moduleWide;
#endif

} // namespace

extern "C" {

PLUGIN_MODULE_API std::shared_ptr<ModHost::Plugin::ModHostPlugin>* getPlugin() {
    if (!plugin) {
        plugin = std::make_shared<Faulty>();
    }
    return &plugin;
}

PLUGIN_MODULE_API void deleteMe() {
#if defined(FAULT_AT_DELETE_ME) || defined(FAULT_AT_LIFE)
    fail();
#endif
    if (plugin && plugin->cvarManager) {
        plugin->cvarManager->log("deleteMe ran");
    }
    plugin.reset();
}

extern PLUGIN_MODULE_API const PluginDescriptor exports;
const PluginDescriptor exports = {
    pluginApiVersion,       0, __FILE__,   "Faulty",  "Faulty", "0.0.0.1",
    pluginTypeFlagsDefault, 0, &getPlugin, &deleteMe,
};

} // extern "C"
