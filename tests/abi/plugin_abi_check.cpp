// The plugin's binary contract as a host built apart from the module meets it: the base
// class's exported table of virtual operations, the plugin object's layout and its two slots.
// Everything here is written from the layout itself (decorated names, offsets, slot numbers),
// never from the base class's header, so a wrong header cannot make the module and this check
// agree. Runs natively and, cross-built, under Wine.
//
// usage: plugin_abi_check MODULE
#include "loader/module_file.h"
#include "standin/world.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <malloc.h>
#endif

using namespace orbflick::host;

namespace {

// x86-64, both for the Itanium C++ ABI on ELF and for MinGW's PE files.
constexpr const char* vtableName = "_ZTVN7ModHost6Plugin13ModHostPluginE";
constexpr const char* typeinfoName = "_ZTIN7ModHost6Plugin13ModHostPluginE";
constexpr const char* onLoadName = "_ZN7ModHost6Plugin13ModHostPlugin6onLoadEv";
constexpr const char* onUnloadName = "_ZN7ModHost6Plugin13ModHostPlugin8onUnloadEv";
constexpr std::size_t objectSize = 40;
constexpr std::size_t cvarManagerOffset = 8;
constexpr std::size_t gameWrapperOffset = 24;
constexpr std::size_t sharedPointerSize = 16;
// A table pointer points past offset-to-top and the type information, at slot 0.
constexpr std::ptrdiff_t firstSlot = 2;

const std::vector<std::string> onLoadCalls = {
    "CVarManagerWrapper::log \"Point your belly to the ball and Jump!\"",
    "CVarManagerWrapper::registerNotifier \"orbflick\" \"\" 0",
    "GameWrapper::HookEvent \"Function Engine.GameViewportClient.Tick\"",
};

int failures = 0;

void check(bool condition, const std::string& what) {
    if (!condition) {
        std::cout << "FAIL: " << what << "\n";
        ++failures;
    }
}

std::uintptr_t wordAt(const void* address, std::ptrdiff_t index) {
    std::uintptr_t word = 0;
    std::memcpy(&word, static_cast<const std::uintptr_t*>(address) + index, sizeof word);
    return word;
}

std::uintptr_t addressOf(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

#if !defined(_WIN32)
// The module's allocations reach this program's operator new, so the size the module asks
// for its plugin object can be seen. A fixed log: operator new must not allocate itself.
struct Allocation {
    void* at;
    std::size_t size;
};
Allocation allocations[64];
std::size_t allocationCount = 0;
bool recording = false;
#endif

// The size the module allocated for the object at p, or 0 when it cannot be seen.
std::size_t allocatedSize(const void* p) {
#if defined(_WIN32)
    // The DLL's runtime allocates from msvcrt's heap, which records the requested size.
    return _msize(const_cast<void*>(p));
#else
    for (std::size_t i = 0; i < allocationCount; ++i) {
        if (allocations[i].at == p) {
            return allocations[i].size;
        }
    }
    return 0;
#endif
}

// A shared pointer's representation does not depend on what it points to; the host holds the
// singleton's object as this opaque type, not as the base class.
struct Opaque;

template <typename T> std::shared_ptr<T>& fieldAt(void* object, std::size_t offset) {
    return *std::launder(
        reinterpret_cast<std::shared_ptr<T>*>(static_cast<char*>(object) + offset));
}

using Slot = void (*)(void*);

void callSlot(void* object, std::ptrdiff_t slot) {
    void* table = nullptr;
    std::memcpy(&table, object, sizeof table);
    reinterpret_cast<Slot>(wordAt(table, slot))(object);
}

int run(const std::string& path) {
    standin::World world;
    const ModuleFile module(path);

    const void* vtable = module.symbol(vtableName);
    const void* typeinfo = module.symbol(typeinfoName);
    const void* onLoad = module.symbol(onLoadName);
    const void* onUnload = module.symbol(onUnloadName);
    using GetPlugin = void* (*)();
    using DeleteMe = void (*)();
    const auto getPlugin = module.function<GetPlugin>("getPlugin");
    const auto deleteMe = module.function<DeleteMe>("deleteMe");
    const std::pair<const char*, const void*> needed[] = {
        {vtableName, vtable},
        {typeinfoName, typeinfo},
        {onLoadName, onLoad},
        {onUnloadName, onUnload},
        {"getPlugin", reinterpret_cast<const void*>(getPlugin)},
        {"deleteMe", reinterpret_cast<const void*>(deleteMe)}};
    for (const auto& [name, address] : needed) {
        check(address != nullptr, std::string("the module does not export ") + name);
    }
    if (failures > 0) {
        return 1;
    }
    // Folded into one address, the two slots could be swapped unseen.
    check(onLoad != onUnload, "onLoad and onUnload share one address");

    // The base class's table: offset to top 0, the type information, onLoad, onUnload.
    check(wordAt(vtable, 0) == 0, "the base class's table does not start with offset-to-top 0");
    check(wordAt(vtable, 1) == addressOf(typeinfo),
          "the base class's table does not hold its exported type information");
    check(wordAt(vtable, 2) == addressOf(onLoad), "slot 0 of the base class's table is not onLoad");
    check(wordAt(vtable, 3) == addressOf(onUnload),
          "slot 1 of the base class's table is not onUnload");

    // The plugin object behind the singleton that getPlugin returns.
#if !defined(_WIN32)
    recording = true;
#endif
    auto* singleton = static_cast<std::shared_ptr<Opaque>*>(getPlugin());
#if !defined(_WIN32)
    recording = false;
#endif
    void* object = singleton->get();
    check(object != nullptr, "getPlugin gave no object");
    if (object == nullptr) {
        return 1;
    }
    const std::size_t size = allocatedSize(object);
    check(size == objectSize, "the plugin object is " + std::to_string(size) + " bytes, not " +
                                  std::to_string(objectSize));
    const unsigned char zeros[2 * sharedPointerSize] = {};
    check(std::memcmp(static_cast<char*>(object) + cvarManagerOffset, zeros, sizeof zeros) == 0,
          "the fields at bytes 8 to 39 are not two empty shared pointers");

    void* table = nullptr;
    std::memcpy(&table, object, sizeof table);
    check(wordAt(table, -firstSlot) == 0, "the plugin's table does not start with offset-to-top 0");
    check(wordAt(table, 0) != addressOf(onLoad),
          "slot 0 of the plugin object is the base class's onLoad, not the plugin's own");
    check(module.inImage(reinterpret_cast<const void*>(wordAt(table, 0)), 1),
          "slot 0 of the plugin object lies outside the module");
    check(wordAt(table, 1) == addressOf(onUnload),
          "slot 1 of the plugin object is not the inherited onUnload");

    // Calling through a table laid out otherwise would run the wrong member, maybe a destructor.
    if (failures > 0) {
        deleteMe();
        return 1;
    }

    // The host's part: fill both fields by offset, then call slot 0 through the table.
    fieldAt<CVarManagerWrapper>(object, cvarManagerOffset) = world.cvarManager();
    fieldAt<GameWrapper>(object, gameWrapperOffset) = world.gameWrapper();
    check(world.cvarManagerUseCount() == 2 && world.gameWrapperUseCount() == 2,
          "filling the fields by offset did not take one share of each host object");
    world.setJournaling(true);
    callSlot(object, 0);
    check(world.journalTexts() == onLoadCalls,
          "slot 0 did not greet, register the command and hook the tick, in that order");
    check(world.commands().size() == 1 && world.hooks().size() == 1,
          "slot 0 left other than one command and one hook registered");
    // onLoad copies cvarManager into the log channel: a share more of the console manager only,
    // which tells the two fields apart.
    check(world.cvarManagerUseCount() == 3 && world.gameWrapperUseCount() == 2,
          "after slot 0 the use counts are " + std::to_string(world.cvarManagerUseCount()) +
              " and " + std::to_string(world.gameWrapperUseCount()) +
              ", not 3 and 2: cvarManager is not at byte 8 or gameWrapper not at 24");

    world.clearJournal();
    callSlot(object, 1);
    check(world.journalTexts().empty(), "slot 1 made host calls");
    check(world.commands().size() == 1 && world.hooks().size() == 1 && world.console().size() == 1,
          "slot 1 changed the registrations or the console");

    world.dropRegistrations();
    deleteMe();
    if (failures == 0) {
        std::cout << path << ": table of 2 slots (onLoad, onUnload), plugin object of "
                  << objectSize << " bytes with cvarManager at " << cvarManagerOffset
                  << " and gameWrapper at " << gameWrapperOffset
                  << "; slot 0 loads the plugin, slot 1 does nothing\n";
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

#if !defined(_WIN32)
void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    if (recording && allocationCount < std::size(allocations)) {
        allocations[allocationCount++] = {p, size};
    }
    return p;
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t /*size*/) noexcept {
    std::free(p);
}
#endif

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: plugin_abi_check MODULE\n";
        return 2;
    }
    try {
        return run(argv[1]);
    } catch (const std::exception& e) {
        std::cout << "FAIL: " << e.what() << "\n";
        return 1;
    }
}
