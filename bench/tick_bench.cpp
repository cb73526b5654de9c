// What the plugin costs per viewport tick, on each path a tick can take, beside a baseline that
// makes the same host calls directly. Both are delivered the way the host delivers a tick,
// through a std::function taking the event name, so the ratio is what the plugin adds.
// The push has a second baseline, `rules`: the same host calls plus the work the plugin's rules
// demand there (the distance in single precision, the three divisions, the shot line formatted
// with {fmt} from text parsed at run time), so its ratio is what the plugin adds beyond that.
//
//   orbflick-bench [benchmark flags]       Google Benchmark run
//   orbflick-bench --count PATH KIND N     N ticks of one path, for callgrind (KIND: plugin,
//                                          baseline, or rules for the push)
//   orbflick-bench --allocations N         N plugin ticks of each path; fails if a path that
//                                          does not push allocates, or the module does on a push
//   orbflick-bench --same-push             fails if the rules baseline pushes otherwise than
//                                          the plugin
#include "rules_baseline.h"
#include "session.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <iostream>
#include <new>
#include <string_view>

// ---- allocation counting ----------------------------------------------------------------------

namespace {
std::atomic<long> allocations{0};
std::atomic<long> moduleAllocations{0};
const void* moduleBase = nullptr;

void count(const void* caller) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    Dl_info info;
    if (moduleBase != nullptr && dladdr(caller, &info) != 0 && info.dli_fbase == moduleBase) {
        moduleAllocations.fetch_add(1, std::memory_order_relaxed);
    }
}

void* allocate(std::size_t size, const void* caller) {
    count(caller);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) {
    return allocate(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size) {
    return allocate(size, __builtin_return_address(0));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    count(__builtin_return_address(0));
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    count(__builtin_return_address(0));
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

// ---- the paths --------------------------------------------------------------------------------

namespace {

enum class Path { NoCar, CarWithoutJump, JumpOutsideFreeplay, JumpFailedContactTest, Push };
constexpr const char* pathNames[] = {"no_car", "car_without_jump", "jump_outside_freeplay",
                                     "jump_failed_contact_test", "push"};

// The host calls the plugin makes on path P, made directly; the path is fixed at compile time
// so the baseline tests only what the plugin tests.
template <Path P> void hostCalls(GameWrapper& game, CVarManagerWrapper& console) {
    const CarWrapper car = game.GetLocalCar();
    if (!car || P == Path::NoCar) {
        return;
    }
    const ControllerInput input = car.GetInput();
    if (P == Path::CarWithoutJump || (input.inputFlags & inputFlagJump) == 0) {
        return;
    }
    if (!game.IsInFreeplay() || P == Path::JumpOutsideFreeplay) {
        return;
    }
    const ServerWrapper server = game.GetCurrentGameState();
    if (!server) {
        return;
    }
    BallWrapper ball = server.GetBall();
    if (!ball) {
        return;
    }
    const CarWrapper shooter = game.GetLocalCar();
    if (!shooter) {
        return;
    }
    const Vector from = shooter.GetLocation();
    const Vector to = ball.GetLocation();
    benchmark::DoNotOptimize(from);
    benchmark::DoNotOptimize(to);
    if (shooter.GetNumWheelContacts() < 2 || P == Path::JumpFailedContactTest) {
        return;
    }
    if (shooter.AnyWheelTouchingGround()) {
        return;
    }
    const Vector v = ball.GetVelocity();
    ball.SetVelocity(Vector{v.x + 600.0F, v.y + 800.0F, v.z});
    console.log(std::string("I'm shooting!"));
}

std::function<void(std::string)> baselineFor(Path path, GameWrapper* game,
                                             CVarManagerWrapper* console) {
    switch (path) {
    case Path::NoCar:
        return [=](const std::string&) { hostCalls<Path::NoCar>(*game, *console); };
    case Path::CarWithoutJump:
        return [=](const std::string&) { hostCalls<Path::CarWithoutJump>(*game, *console); };
    case Path::JumpOutsideFreeplay:
        return [=](const std::string&) { hostCalls<Path::JumpOutsideFreeplay>(*game, *console); };
    case Path::JumpFailedContactTest:
        return [=](const std::string&) { hostCalls<Path::JumpFailedContactTest>(*game, *console); };
    case Path::Push:
        break;
    }
    return [=](const std::string&) { hostCalls<Path::Push>(*game, *console); };
}

// One loaded plugin with the world set up for a path.
struct Bench {
    explicit Bench(Path p) : path(p) {
        session.loadPlugin();
        session.pressBall();
        moduleBase = session.module->symbol("exports");
        Dl_info info;
        if (dladdr(moduleBase, &info) != 0) {
            moduleBase = info.dli_fbase;
        }
        switch (path) {
        case Path::NoCar:
            session.world.scene.car.reset();
            break;
        case Path::CarWithoutJump:
            session.world.scene.car->inputFlags = 0;
            break;
        case Path::JumpOutsideFreeplay:
            session.world.scene.freeplay = false;
            break;
        case Path::JumpFailedContactTest:
            session.world.scene.car->wheelContacts = 1;
            break;
        case Path::Push:
            break;
        }
        plugin = session.world.hooks().at(0).callback;
        GameWrapper* const game = session.world.gameWrapper().get();
        CVarManagerWrapper* const console = session.world.cvarManager().get();
        baseline = baselineFor(path, game, console);
        rules = [=](const std::string&) { pushWithRules(*game, *console); };
    }

    const std::function<void(std::string)>* callbackFor(std::string_view kind) const {
        if (kind == "plugin") {
            return &plugin;
        }
        if (kind == "baseline") {
            return &baseline;
        }
        if (kind == "rules" && path == Path::Push) {
            return &rules;
        }
        return nullptr;
    }

    // What every tick of the measured loop does around the delivery, for both kinds alike.
    void deliver(const std::function<void(std::string)>& callback, long i) {
        if (path == Path::Push) {
            session.ticks() = 500;
            session.world.scene.ball->velocity = {10, 20, 30};
            if ((i & 1023) == 0) {
                session.world.clearConsole();
            }
        }
        callback(std::string());
    }

    Path path;
    Session session;
    std::function<void(std::string)> plugin;
    std::function<void(std::string)> baseline;
    std::function<void(std::string)> rules; // the push only
};

void run(benchmark::State& state, Path path, const char* kind) {
    Bench bench(path);
    const std::function<void(std::string)>& callback = *bench.callbackFor(kind);
    for (long i = 0; i < 2048; ++i) {
        bench.deliver(callback, i); // warm up, and let the console reach its size
    }
    const long before = allocations.load();
    const long moduleBefore = moduleAllocations.load();
    long i = 0;
    for (auto _ : state) {
        bench.deliver(callback, i++);
    }
    const auto ticks = static_cast<double>(state.iterations());
    state.counters["allocs_per_tick"] = static_cast<double>(allocations.load() - before) / ticks;
    state.counters["module_allocs_per_tick"] =
        static_cast<double>(moduleAllocations.load() - moduleBefore) / ticks;
    moduleBase = nullptr;
}

// N ticks of one path without the benchmark framework, for callgrind to count.
int countTicks(const char* pathName, const char* kind, long n) {
    for (int p = 0; p < 5; ++p) {
        if (std::strcmp(pathName, pathNames[p]) == 0) {
            Bench bench(static_cast<Path>(p));
            const std::function<void(std::string)>* callback = bench.callbackFor(kind);
            if (callback == nullptr) {
                std::cerr << "orbflick-bench: no " << kind << " kind for " << pathName << "\n";
                return 2;
            }
            for (long i = 0; i < n; ++i) {
                bench.deliver(*callback, i);
            }
            return 0;
        }
    }
    std::cerr << "orbflick-bench: unknown path " << pathName << "\n";
    return 2;
}

// Allocation counts do not depend on timing, so they are checked exactly.
int checkAllocations(long n) {
    int status = 0;
    for (int p = 0; p < 5; ++p) {
        const auto path = static_cast<Path>(p);
        Bench bench(path);
        for (long i = 0; i < 2048; ++i) {
            bench.deliver(bench.plugin, i);
        }
        const long before = allocations.load();
        const long moduleBefore = moduleAllocations.load();
        for (long i = 0; i < n; ++i) {
            bench.deliver(bench.plugin, i);
        }
        const long all = allocations.load() - before;
        const long module = moduleAllocations.load() - moduleBefore;
        const bool ok = module == 0 && (path == Path::Push || all == 0);
        std::cout << pathNames[p] << ": " << all << " allocations in " << n << " ticks, " << module
                  << " by the module" << (ok ? "" : "  <- FAIL") << "\n";
        status |= ok ? 0 : 1;
        moduleBase = nullptr;
    }
    return status;
}

// The rules baseline is only a fair limit if it pushes exactly as the plugin does: the same
// velocity to the bit and the same console line, from bodies at a few places.
int checkSamePush() {
    const Vector balls[] = {{3, 4, 0}, {1, 2, 3}, {-7, 0.5F, 11}, {1e-3F, -2e4F, 0.1F}};
    int status = 0;
    for (const Vector& at : balls) {
        Vector pushed[2];
        std::string line[2];
        for (int k = 0; k < 2; ++k) {
            Bench bench(Path::Push);
            bench.session.world.scene.ball->location = at;
            bench.deliver(k == 0 ? bench.plugin : bench.rules, 1);
            pushed[k] = bench.session.world.scene.ball->velocity;
            const auto& console = bench.session.world.console();
            line[k] = console.empty() ? std::string() : console.back();
            moduleBase = nullptr;
        }
        const bool same = std::memcmp(&pushed[0], &pushed[1], sizeof(Vector)) == 0 &&
                          line[0] == line[1] && line[0] == "I'm shooting!";
        std::cout << "ball at (" << at.x << ", " << at.y << ", " << at.z << "): plugin ("
                  << pushed[0].x << ", " << pushed[0].y << ", " << pushed[0].z << ") \"" << line[0]
                  << "\", rules baseline (" << pushed[1].x << ", " << pushed[1].y << ", "
                  << pushed[1].z << ") \"" << line[1] << "\"" << (same ? "" : "  <- FAIL") << "\n";
        status |= same ? 0 : 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--same-push") == 0) {
        return checkSamePush();
    }
    if (argc == 3 && std::strcmp(argv[1], "--allocations") == 0) {
        return checkAllocations(std::atol(argv[2]));
    }
    if (argc == 5 && std::strcmp(argv[1], "--count") == 0) {
        return countTicks(argv[2], argv[3], std::atol(argv[4]));
    }
    for (int p = 0; p < 5; ++p) {
        const auto path = static_cast<Path>(p);
        for (const char* kind : {"plugin", "baseline", "rules"}) {
            if (path != Path::Push && std::strcmp(kind, "rules") == 0) {
                continue;
            }
            benchmark::RegisterBenchmark((std::string(pathNames[p]) + "/" + kind).c_str(),
                                         [path, kind](benchmark::State& s) { run(s, path, kind); });
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
