// The module's life on its own, fed by a fetch as --watch feeds it: the fetch is asked for the
// file before each load and told whether the module stays loaded from it. On Linux a watched
// copy goes once it is loaded either way, so no session shows what the fetch was told.
#include "engine/lifecycle.h"
#include "language/scenario.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace orbflick::host;
using K = Verdict::Kind;

namespace {

// A lifecycle whose fetch hands out file under the name "watched.so" and notes what it is
// asked and told.
struct Fetched {
    std::ostringstream out;
    standin::World world;
    Progress progress;
    Lifecycle life{out, world, progress};
    std::string file = ORBFLICK_MODULE_PATH;
    std::vector<std::string> told;

    Verdict open() {
        return life.open(ORBFLICK_MODULE_PATH, [this] {
            told.emplace_back("fetch");
            return ModuleSource{file, "watched.so", [this](bool kept) {
                                    told.emplace_back(kept ? "kept" : "not kept");
                                }};
        });
    }
};

TEST(Lifecycle, TheFetchIsAskedBeforeEachLoadAndToldWhetherTheModuleStays) {
    Fetched f;
    ASSERT_EQ(f.open().kind, K::Held);
    EXPECT_EQ(f.told, (std::vector<std::string>{"fetch", "kept"}));
    EXPECT_TRUE(f.life.moduleLoaded());
    EXPECT_TRUE(f.life.pluginLoaded());

    const struct {
        const char* file;
        K kind;
        const char* message; // the module is named as the fetch shows it
        const char* told;
    } reloads[] = {
        {ORBFLICK_BROKEN_MODULE_PATH, K::UnusableModule,
         "module watched.so fails the record check: its apiVersion is 94, not 95", "not kept"},
        {"/nonexistent/copy/OrbFlick.so", K::UnusableModule,
         "cannot load module watched.so: cannot open shared object file: No such file or "
         "directory",
         "not kept"},
        {ORBFLICK_MODULE_PATH, K::Held, "", "kept"},
    };
    for (const auto& reload : reloads) {
        f.file = reload.file;
        f.told.clear();
        const Verdict verdict = f.life.reloadModule("t:1");
        EXPECT_EQ(verdict.kind, reload.kind) << reload.file;
        EXPECT_EQ(verdict.message, reload.message) << reload.file;
        EXPECT_EQ(f.told, (std::vector<std::string>{"fetch", reload.told})) << reload.file;
        EXPECT_EQ(f.life.moduleLoaded(), reload.kind == K::Held) << reload.file;
        EXPECT_EQ(f.life.pluginLoaded(), reload.kind == K::Held) << reload.file;
    }

    // Only loading the module asks for the file.
    f.told.clear();
    ASSERT_EQ(f.life.run(*parseStatement("plugin unload", "t:2")).kind, K::Held);
    ASSERT_EQ(f.life.run(*parseStatement("plugin load", "t:3")).kind, K::Held);
    EXPECT_EQ(f.life.close().kind, K::Held);
    EXPECT_TRUE(f.told.empty());
}

} // namespace
