#include "session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

using ModHost::Plugin::ModHostPlugin;
using testing::ElementsAre;

namespace {

// ---- the descriptor record --------------------------------------------------------------------

std::uint64_t word(const unsigned char* bytes, std::size_t offset) {
    std::uint64_t value = 0;
    // Goes from the last byte to the first, so the lowest address ends up lowest: 5F followed by
    // seven zero bytes gives 95. Reading bytewise needs no alignment.
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[offset + static_cast<std::size_t>(i)];
    }
    return value;
}

TEST(Descriptor, HoldsTheFixedValuesAndLeadsToTheExportedFunctions) {
    const LoadedModule module;
    const auto* bytes = static_cast<const unsigned char*>(module.symbol("exports"));
    ASSERT_NE(bytes, nullptr);
    // Eight bytes at once cover the value and its high half, so a stray bit in either fails the
    // comparison.
    EXPECT_EQ(word(bytes, 0), 95U);
    EXPECT_EQ(word(bytes, 40), 1U);
    EXPECT_EQ(word(bytes, 48), reinterpret_cast<std::uintptr_t>(module.symbol("getPlugin")));
    EXPECT_EQ(word(bytes, 56), reinterpret_cast<std::uintptr_t>(module.symbol("deleteMe")));

    // Follows the pointer stored at that offset. The text belongs to the module, so it is copied
    // while the module is loaded.
    const auto text = [&](std::size_t offset) {
        return std::string(reinterpret_cast<const char*>(word(bytes, offset)));
    };
    EXPECT_EQ(text(16), "OrbFlick");
    EXPECT_EQ(text(24), "Orbflick");
    EXPECT_EQ(text(32), "1.0.0.108");
    EXPECT_EQ(text(32), ORBFLICK_VERSION_TEXT);
    // Checked separately, because equivalent would also accept a relative path that happens to
    // resolve from the current directory.
    EXPECT_TRUE(std::filesystem::path(text(8)).is_absolute()) << text(8);
    EXPECT_TRUE(std::filesystem::equivalent(text(8), ORBFLICK_SOURCE_PATH)) << text(8);
}

// ---- getPlugin and deleteMe -------------------------------------------------------------------

int destructions(const standin::World& world, standin::Op op) {
    int n = 0;
    for (const standin::Call& call : world.journal()) {
        n += call.op == op ? 1 : 0;
    }
    return n;
}

// The world gives away its own shares, so the plugin's fields are the last ones and the
// destruction of the plugin object shows in the journal as the game wrapper's.
class Boundary : public testing::Test {
protected:
    // The journal starts last, so the releases made while setting up are not counted as
    // destructions by the test.
    ModHostPlugin& makeSoleOwner() {
        ModHostPlugin& plugin = s.makePlugin();
        s.world.releaseHostShares();
        s.startJournal();
        return plugin;
    }
    [[nodiscard]] int objectsDestroyed() const {
        return destructions(s.world, standin::Op::DestroyGameWrapper);
    }
    Session s;
};

TEST_F(Boundary, GetPluginAlwaysReturnsTheSingletonsAddress) {
    std::shared_ptr<ModHostPlugin>* first = s.module->getPlugin();
    ModHostPlugin* object = first->get();
    ASSERT_NE(object, nullptr);
    // A count of one shows that getPlugin hands out the address of the module's own pointer and
    // adds no share.
    EXPECT_EQ(first->use_count(), 1);
    EXPECT_EQ(s.module->getPlugin(), first);
    EXPECT_EQ(first->get(), object);
    EXPECT_EQ(first->use_count(), 1);
    EXPECT_EQ(object->cvarManager, nullptr);
    EXPECT_EQ(object->gameWrapper, nullptr);
}

TEST_F(Boundary, DeleteMeDestroysAtMostOneObject) {
    s.module->deleteMe(); // nothing made yet
    // This is the address of the module's pointer, not a share. It can still be read after
    // deleteMe, as long as the module is loaded.
    const std::shared_ptr<ModHostPlugin>* singleton = s.module->getPlugin();
    makeSoleOwner();
    s.module->deleteMe();
    EXPECT_EQ(objectsDestroyed(), 1);
    EXPECT_EQ(*singleton, nullptr);
    s.module->deleteMe();
    EXPECT_EQ(objectsDestroyed(), 1);
}

TEST_F(Boundary, GetPluginAfterDeleteMeMakesAFreshObject) {
    // Keeping the old object alive also keeps its address taken, so the comparison below cannot
    // fail through reuse of the same memory. The share goes at the end of the test body, before
    // the fixture and its module.
    const std::shared_ptr<ModHostPlugin> kept = *s.module->getPlugin(); // host keeps a share
    s.makePlugin();
    s.module->deleteMe();
    const std::shared_ptr<ModHostPlugin>& fresh = *s.module->getPlugin();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh.get(), kept.get());
    EXPECT_EQ(fresh->cvarManager, nullptr);
    EXPECT_EQ(fresh->gameWrapper, nullptr);
    EXPECT_NE(kept->gameWrapper, nullptr);
}

TEST_F(Boundary, AHostShareOutlivesDeleteMe) {
    const std::shared_ptr<ModHostPlugin>* singleton = s.module->getPlugin();
    std::shared_ptr<ModHostPlugin> hostShare = *singleton;
    makeSoleOwner();
    // One share is the singleton's and one the host's; deleteMe gives up the first, so the object
    // lives until the reset below.
    EXPECT_EQ(hostShare.use_count(), 2);
    s.module->deleteMe();
    EXPECT_EQ(*singleton, nullptr);
    EXPECT_EQ(singleton->use_count(), 0);
    EXPECT_EQ(hostShare.use_count(), 1);
    EXPECT_EQ(objectsDestroyed(), 0);
    hostShare.reset();
    EXPECT_EQ(objectsDestroyed(), 1);
    s.module->deleteMe();
}

TEST_F(Boundary, DeleteMeEmptiesTheSingletonBeforeTheObjectGoes) {
    const std::shared_ptr<ModHostPlugin>* singleton = s.module->getPlugin();
    makeSoleOwner();
    // The object's destructor releases the game wrapper; look at the singleton right then.
    std::optional<bool> emptyWhileDestroyed;
    // The callback refers to locals of this test, so it is removed again before they go out of
    // scope. The optional tells a destruction that was not seen from one that saw a full
    // singleton.
    s.world.onCall([&](const standin::Call& call) {
        if (call.op == standin::Op::DestroyGameWrapper) {
            emptyWhileDestroyed = singleton->get() == nullptr;
        }
    });
    s.module->deleteMe();
    s.world.onCall(nullptr);
    ASSERT_TRUE(emptyWhileDestroyed.has_value()) << "the object was not destroyed";
    EXPECT_TRUE(*emptyWhileDestroyed);
}

TEST_F(Boundary, UnloadWithoutDeleteMeReleasesTheConsoleBeforeThePluginObject) {
    makeSoleOwner().onLoad();
    s.world.dropRegistrations();
    s.startJournal();
    // The log channel lets go first, taking the console manager from two shares to one. The plugin
    // object then releases the game wrapper, hence "shares 1", and last its console field. The
    // opposite order would report 2.
    s.unload();
    // The console manager had two shares: the plugin's field and the module's log channel.
    EXPECT_THAT(s.world.journalTexts(),
                ElementsAre("GameWrapper::~GameWrapper (cvarManager shares 1)",
                            "CVarManagerWrapper::~CVarManagerWrapper"));
}

TEST_F(Boundary, UnloadAfterDeleteMeDestroysNothingOfThePlugins) {
    makeSoleOwner().onLoad();
    s.world.dropRegistrations();
    // Here the log channel is still alive when the object goes, so the game wrapper's end reports
    // two console shares: the field's and the channel's.
    s.module->deleteMe();
    EXPECT_THAT(s.world.journalTexts(),
                testing::Contains("GameWrapper::~GameWrapper (cvarManager shares 2)"));
    s.startJournal();
    s.unload();
    // Only the log channel's share was left.
    EXPECT_THAT(s.world.journalTexts(), ElementsAre("CVarManagerWrapper::~CVarManagerWrapper"));
}

TEST_F(Boundary, ReloadingStartsTheModuleAfresh) {
    s.loadPlugin();
    // A mark in the module's own memory. If unloading left the image in place, the value would
    // still be 123 after the next load.
    s.ticks() = 123;
    s.unload();
    s.module.emplace();
    EXPECT_EQ(s.ticks(), 0);
    EXPECT_EQ(s.module->getPlugin()->get()->cvarManager, nullptr);
}

TEST(LoadCycles, AThousandLoadsLeaveNoShareAndNoWrapperBehind) {
    standin::World world;
    world.scene = standin::Scene{true, true, standin::Ball{{0, 0, 1}, {}}, standin::Car{}};
    world.scene.car->wheelContacts = 4;
    world.scene.car->inputFlags = inputFlagJump;
    // Baselines taken before the first load; every cycle has to come back to exactly these counts.
    const long games = world.gameWrapperUseCount();
    const long consoles = world.cvarManagerUseCount();
    for (int cycle = 0; cycle < 1000; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        {
            const LoadedModule module;
            ASSERT_EQ(module.ticksSinceShot(), 0); // the last cycle's module was unloaded
            {
                // This share ends with the inner block, before deleteMe, so that deleteMe drops
                // the last one and the object really goes.
                const std::shared_ptr<ModHostPlugin> plugin = *module.getPlugin();
                plugin->cvarManager = world.cvarManager();
                plugin->gameWrapper = world.gameWrapper();
                plugin->onLoad();
                module.ticksSinceShot() = 500;
                world.raise(tickEvent);
                // Clearing the velocity makes the 1000 checked below the command's own work and
                // not a leftover of the tick's shot. The counter is set again for the same reason.
                world.scene.ball->velocity = {};
                module.ticksSinceShot() = 500;
                ASSERT_TRUE(world.runCommand("orbflick", {}));
                ASSERT_EQ(world.scene.ball->velocity.z, 1000.0F);
                // The registered callbacks are code of the module, so they must go before it is
                // unloaded.
                world.dropRegistrations();
                plugin->onUnload();
            }
            module.deleteMe();
            ASSERT_EQ(world.cvarManagerUseCount(), consoles + 1); // the log channel's, until unload
            ASSERT_EQ(world.gameWrapperUseCount(), games);
        }
        ASSERT_EQ(world.cvarManagerUseCount(), consoles);
        ASSERT_EQ(world.liveWrappers(), 0);
        world.scene.ball->velocity = {};
    }
    EXPECT_EQ(world.console().size(), 3000U); // a greeting and two shots each
}

// ---- the exported base class ------------------------------------------------------------------

// The base class's members as the module exports them, called by their decorated names.
class BaseMembers {
public:
    // The names follow the Itanium C++ ABI: C1 is a constructor, D1 the destructor and aS an
    // assignment; RKS1_ marks a const reference and OS1_ an rvalue reference. The object's address
    // is passed as an ordinary first argument.
    explicit BaseMembers(const LoadedModule& m)
        : construct(get<void (*)(void*)>(m, "_ZN7ModHost6Plugin13ModHostPluginC1Ev")),
          copyConstruct(
              get<void (*)(void*, const void*)>(m, "_ZN7ModHost6Plugin13ModHostPluginC1ERKS1_")),
          moveConstruct(get<void (*)(void*, void*)>(m, "_ZN7ModHost6Plugin13ModHostPluginC1EOS1_")),
          destroy(get<void (*)(void*)>(m, "_ZN7ModHost6Plugin13ModHostPluginD1Ev")),
          copyAssign(
              get<void* (*)(void*, const void*)>(m, "_ZN7ModHost6Plugin13ModHostPluginaSERKS1_")),
          moveAssign(get<void* (*)(void*, void*)>(m, "_ZN7ModHost6Plugin13ModHostPluginaSEOS1_")) {}

    void (*construct)(void*);
    void (*copyConstruct)(void*, const void*);
    void (*moveConstruct)(void*, void*);
    void (*destroy)(void*);
    void* (*copyAssign)(void*, const void*);
    void* (*moveAssign)(void*, void*);

private:
    // Throws with the symbol's name, so a missing export fails while the fixture is being built
    // instead of at a call through null.
    template <typename F> static F get(const LoadedModule& m, const char* name) {
        auto* f = reinterpret_cast<F>(m.symbol(name));
        if (f == nullptr) {
            throw std::runtime_error(std::string("not exported: ") + name);
        }
        return f;
    }
};

// One base-class object in local storage, made and destroyed by the module's own members.
class BaseObject {
public:
    explicit BaseObject(const BaseMembers& members) : m_(members) { m_.construct(storage_); }
    BaseObject(const BaseMembers& members, const BaseObject& from) : m_(members) {
        m_.copyConstruct(storage_, from.storage_);
    }
    // The source remains a constructed object after the move, and its own destructor still runs on
    // it.
    BaseObject(const BaseMembers& members, BaseObject&& from) : m_(members) {
        m_.moveConstruct(storage_, from.storage_);
    }
    ~BaseObject() { m_.destroy(storage_); }
    // Copying the bytes would duplicate both pointers without raising their counts, and the shares
    // would then be released twice.
    BaseObject(const BaseObject&) = delete;
    BaseObject& operator=(const BaseObject&) = delete;

    ModHostPlugin* operator->() { return std::launder(reinterpret_cast<ModHostPlugin*>(storage_)); }
    void* raw() { return storage_; }
    void fill(const standin::World& w) {
        (*this)->cvarManager = w.cvarManager();
        (*this)->gameWrapper = w.gameWrapper();
    }

private:
    const BaseMembers& m_;
    // Size and alignment come from the header as this test sees it, so the module must be built
    // with the same class layout.
    alignas(ModHostPlugin) unsigned char storage_[sizeof(ModHostPlugin)];
};

class BaseClass : public testing::Test {
protected:
    // Use counts as {cvarManager, gameWrapper}.
    static std::pair<long, long> counts(const standin::World& w) {
        return {w.cvarManagerUseCount(), w.gameWrapperUseCount()};
    }
    // Declared before the module, so the module is unloaded while both worlds still exist. Two
    // worlds let the assignment tests tell the old shares from the new.
    standin::World a, b;
    LoadedModule module;
    BaseMembers members{module};
};

TEST_F(BaseClass, DefaultConstructionLeavesBothFieldsEmpty) {
    BaseObject o(members);
    EXPECT_EQ(o->cvarManager, nullptr);
    EXPECT_EQ(o->gameWrapper, nullptr);
}

TEST_F(BaseClass, CopyTakesOneShareOfEachAndMoveChangesNoCount) {
    BaseObject source(members);
    source.fill(a);
    // Two each: the world's own share and the source's. A copy makes it three, while a move leaves
    // two because the shares only change hands.
    ASSERT_EQ(counts(a), std::make_pair(2L, 2L));
    {
        BaseObject copy(members, source);
        EXPECT_EQ(counts(a), std::make_pair(3L, 3L));
        EXPECT_EQ(copy->cvarManager, source->cvarManager);
        EXPECT_EQ(copy->gameWrapper, source->gameWrapper);
    }
    EXPECT_EQ(counts(a), std::make_pair(2L, 2L));

    BaseObject moved(members, std::move(source));
    EXPECT_EQ(counts(a), std::make_pair(2L, 2L));
    EXPECT_EQ(source->cvarManager, nullptr);
    EXPECT_EQ(source->gameWrapper, nullptr);
    EXPECT_EQ(moved->cvarManager, a.cvarManager());
}

TEST_F(BaseClass, CopyAssignmentSharesTheSourcesAndReleasesTheOldOnes) {
    BaseObject target(members), source(members);
    target.fill(a);
    source.fill(b);
    // The operator returns a reference, seen here as the target's address. World a drops from 2 to
    // 1 as the old shares go, and b rises from 2 to 3.
    EXPECT_EQ(members.copyAssign(target.raw(), source.raw()), target.raw());
    EXPECT_EQ(counts(a), std::make_pair(1L, 1L));
    EXPECT_EQ(counts(b), std::make_pair(3L, 3L));
    EXPECT_EQ(target->gameWrapper, b.gameWrapper());
}

TEST_F(BaseClass, MoveAssignmentTakesOverTheSourcesAndReleasesTheOldOnes) {
    BaseObject target(members), source(members);
    target.fill(a);
    source.fill(b);
    EXPECT_EQ(members.moveAssign(target.raw(), source.raw()), target.raw());
    EXPECT_EQ(counts(a), std::make_pair(1L, 1L));
    // Still two, unlike after a copy: the source's shares now belong to the target, and the source
    // is left empty.
    EXPECT_EQ(counts(b), std::make_pair(2L, 2L));
    EXPECT_EQ(source->cvarManager, nullptr);
    EXPECT_EQ(source->gameWrapper, nullptr);
    EXPECT_EQ(target->cvarManager, b.cvarManager());
}

TEST_F(BaseClass, SelfAssignmentChangesNothing) {
    BaseObject o(members);
    o.fill(a);
    a.releaseHostShares(); // o holds the only shares: a slip would destroy them
    EXPECT_EQ(members.copyAssign(o.raw(), o.raw()), o.raw());
    EXPECT_EQ(counts(a), std::make_pair(1L, 1L));
    // Self-move is the riskier case: emptying the source before taking its value would lose the
    // object's only shares.
    EXPECT_EQ(members.moveAssign(o.raw(), o.raw()), o.raw());
    EXPECT_EQ(counts(a), std::make_pair(1L, 1L));
    EXPECT_NE(o->cvarManager, nullptr);
    EXPECT_NE(o->gameWrapper, nullptr);
}

TEST_F(BaseClass, DestructionReleasesTheGameWrapperFirst) {
    {
        BaseObject o(members);
        o.fill(a);
        a.releaseHostShares();
        // Switched on after the world has let go, so the journal holds just the two releases made
        // by o's destructor at the end of this block. The game wrapper goes while o still has its
        // console share, hence "shares 1".
        a.setJournaling(true);
    }
    EXPECT_THAT(a.journalTexts(), ElementsAre("GameWrapper::~GameWrapper (cvarManager shares 1)",
                                              "CVarManagerWrapper::~CVarManagerWrapper"));
}

} // namespace
