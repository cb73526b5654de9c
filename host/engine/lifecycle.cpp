// Loading and unloading the module and the plugin, in the order the framework keeps.
#include "engine/lifecycle.h"

#include "engine/plugin_call.h"
#include "language/safe_text.h"
#include "loader/module_check.h"

#include <cstdint>
#include <ostream>
#include <stdexcept>

namespace orbflick::host {

namespace {

// The loader names the file it was given; a person knows the module by the name shown.
std::string renamed(std::string text, const std::string& from, const std::string& to) {
    // An empty name would be found at every position, and the loop below would not end.
    if (from.empty() || from == to) {
        return text;
    }
    // The search resumes behind the inserted name, so a new name that contains the old one is not
    // replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

} // namespace

Verdict Lifecycle::open(const std::string& modulePath, std::function<ModuleSource()> fetch) {
    fetch_ = fetch ? std::move(fetch) : [modulePath] {
        return ModuleSource{modulePath, modulePath, {}};
    };
    // The step is set before the work it names, so a crash inside that work is reported under it.
    progress_->step.set(Progress::Step::LoadingModule);
    try {
        loadModule();
    } catch (const ModuleError& e) {
        return Verdict::failure(Verdict::Kind::UnusableModule, "", e.what());
    }
    progress_->step.set(Progress::Step::OnLoad);
    return loadPlugin("onLoad");
}

Verdict Lifecycle::close() {
    Verdict verdict;
    // After a first close() nothing is loaded, so the destructor's call finds no plugin to unload.
    if (pluginLoaded_) {
        verdict = unloadPlugin("", true);
    }
    if (module_) {
        progress_->step.set(Progress::Step::Teardown);
    }
    unloadModule();
    return verdict;
}

void Lifecycle::countTicks(bool pushed, std::size_t withCar) {
    // The reset comes before the counting: from 40, a push and one tick with a car give 1, while
    // two such ticks without a push give 42. The loop stops at INT32_MAX, so the counter cannot
    // overflow.
    counted_ = pushed ? 0 : counted_;
    for (std::size_t i = 0; i < withCar && counted_ < INT32_MAX; ++i) {
        ++counted_;
    }
}

void Lifecycle::loadModule() {
    const ModuleSource source = fetch_();
    const auto done = [&source](bool kept) {
        if (source.done) {
            source.done(kept);
        }
    };
    try {
        // Loading runs the module's static initialisers, which are plugin code, so it is marked as
        // a call into the plugin.
        intoPlugin(*progress_, [&] { module_.emplace(source.load); });
    } catch (const ModuleFile::Error& e) {
        done(false);
        throw ModuleError(safeText(renamed(e.what(), source.load, source.shown)));
    }
    if (const std::string wrong = checkDescriptor(*module_); !wrong.empty()) {
        // The module is let go before done(false) is called, so the source hears of the refusal
        // when the file is no longer held here.
        module_.reset();
        done(false);
        throw ModuleError("module " + safeText(source.shown) + " fails the record check: " + wrong);
    }
    done(true);
    const auto& d = *static_cast<const PluginDescriptor*>(module_->symbol("exports"));
    // The texts come from a file that may be anything: shown safely like any input.
    out_ << "[host] module " << safeText(d.className) << ' ' << quotedText(d.displayName)
         << " version " << safeText(d.versionText) << " from " << safeText(d.sourceFile)
         << std::endl;
    // Both pointers lead into the module's code and are valid only while it stays loaded;
    // unloadModule() clears them.
    getPlugin_ = d.createFn;
    deleteMe_ = d.destroyFn;
    counted_ = 0; // the counter lives with the module
}

Verdict Lifecycle::loadPlugin(const std::string& where) {
    // Set before getPlugin is called, so a load that fails halfway still gets its deleteMe on
    // unloading.
    pluginLoaded_ = true;
    return guarded(where, [&] {
        std::shared_ptr<ModHost::Plugin::ModHostPlugin>* singleton =
            intoPlugin(*progress_, [this] { return getPlugin_(); });
        // Covers both a null pointer and a pointer to an empty share.
        if (singleton == nullptr || !*singleton) {
            throw std::runtime_error("getPlugin gave no plugin object");
        }
        plugin_ = *singleton;
        // The host objects must be in place before onLoad, which may use them at once.
        plugin_->cvarManager = world_.cvarManager();
        plugin_->gameWrapper = world_.gameWrapper();
        intoPlugin(*progress_, [this] { plugin_->onLoad(); });
    });
}

Verdict Lifecycle::unloadPlugin(const std::string& where, bool atEnd) {
    // The plugin never removes its command or its event: the host stops delivering first.
    world_.dropRegistrations();
    Verdict verdict;
    // There is no object when getPlugin failed; then deleteMe alone is left to call.
    if (plugin_) {
        if (atEnd) {
            progress_->step.set(Progress::Step::OnUnload);
        }
        verdict = guarded(where.empty() ? "onUnload" : where,
                          [&] { intoPlugin(*progress_, [this] { plugin_->onUnload(); }); });
        // The host's share may be the object's last: its destructor is the plugin's code.
        intoPlugin(*progress_, [this] { plugin_.reset(); });
    }
    if (atEnd) {
        progress_->step.set(Progress::Step::DeleteMe);
    }
    // Runs even when onUnload failed.
    Verdict deleted = guarded(where.empty() ? "deleteMe" : where,
                              [&] { intoPlugin(*progress_, [this] { deleteMe_(); }); });
    pluginLoaded_ = false;
    // The first failure is the one returned; if deleteMe fails as well, its verdict is attached to
    // that one.
    if (verdict.kind == Verdict::Kind::Held) {
        return deleted;
    }
    if (deleted.kind != Verdict::Kind::Held) {
        verdict.more.push_back(std::move(deleted));
    }
    return verdict;
}

void Lifecycle::unloadModule() {
    // The plugin's share must be gone by now, since the object's destructor is code in this
    // module.
    intoPlugin(*progress_, [this] { module_.reset(); });
    getPlugin_ = nullptr;
    deleteMe_ = nullptr;
}

Verdict Lifecycle::reloadModule(const std::string& where) {
    if (pluginLoaded_) {
        // A failed unload ends the reload: the old module still goes, but no new one is loaded.
        if (Verdict unloaded = unloadPlugin(where); unloaded.kind != Verdict::Kind::Held) {
            unloadModule();
            return unloaded;
        }
    }
    unloadModule();
    try {
        loadModule();
    } catch (const ModuleError& e) {
        return Verdict::failure(Verdict::Kind::UnusableModule, where, e.what());
    }
    return loadPlugin(where.empty() ? "onLoad" : where);
}

Verdict Lifecycle::run(const Statement& s) {
    const auto misfit = [&s](const char* what) {
        Verdict verdict = Verdict::failure(Verdict::Kind::ExpectationFailed, s.where, what);
        verdict.statement = toText(s);
        return verdict;
    };
    switch (s.kind) {
    case Statement::Kind::PluginUnload:
        if (!pluginLoaded_) {
            return misfit("the plugin is not loaded");
        }
        return unloadPlugin(s.where);
    case Statement::Kind::PluginLoad:
        if (pluginLoaded_) {
            return misfit("the plugin is already loaded");
        }
        // Happens after a reload whose module could not be used.
        if (!module_) {
            return misfit("no module is loaded");
        }
        return loadPlugin(s.where);
    default:
        return reloadModule(s.where);
    }
}

} // namespace orbflick::host
