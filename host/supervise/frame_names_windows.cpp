// Naming on Windows with the system's DbgHelp, loaded only when there is a frame to name:
// the module's file loaded on its own at its preferred base, as no process holds it, and each
// offset named by the functions inlined there and the one they were inlined into, or by the
// nearest symbol (an export, as a rule) where DbgHelp has no more. Under Wine it reads a
// MinGW module's DWARF up to version 4, which the Windows build writes for it.
//
// No lines: DbgHelp under Wine gives the inlined callers' lines wrong, and at times the
// innermost one too, where addr2line gives them right from the module and offset shown.
#include "supervise/frame_names.h"

#include <cxxabi.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <dbghelp.h>

namespace orbflick::host {

namespace {

// Not in MinGW's headers: the calls for inlined frames, which DbgHelp has had since 2012.
using AddrIncludeInlineTrace = DWORD(WINAPI*)(HANDLE, DWORD64);
using QueryInlineTrace = BOOL(WINAPI*)(HANDLE, DWORD64, DWORD, DWORD64, DWORD64, LPDWORD, LPDWORD);
using FromInlineContext = BOOL(WINAPI*)(HANDLE, DWORD64, ULONG, PDWORD64, PSYMBOL_INFO);

struct DbgHelp {
    decltype(&::SymSetOptions) setOptions = nullptr;
    decltype(&::SymInitialize) initialize = nullptr;
    decltype(&::SymCleanup) cleanup = nullptr;
    decltype(&::SymLoadModuleEx) loadModule = nullptr;
    decltype(&::SymFromAddr) fromAddress = nullptr;
    // None where DbgHelp is older: then only the function the others were inlined into.
    AddrIncludeInlineTrace inlinedAt = nullptr;
    QueryInlineTrace queryInlined = nullptr;
    FromInlineContext fromInlined = nullptr;
};

template <typename F> bool find(HMODULE library, const char* name, F& into) {
    into = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
    return into != nullptr;
}

// Loaded once and kept: none when the system has none.
const DbgHelp* dbgHelp() {
    static const DbgHelp* const loaded = []() -> const DbgHelp* {
        const HMODULE library = ::LoadLibraryW(L"dbghelp.dll");
        static DbgHelp found;
        if (library == nullptr || !find(library, "SymSetOptions", found.setOptions) ||
            !find(library, "SymInitialize", found.initialize) ||
            !find(library, "SymCleanup", found.cleanup) ||
            !find(library, "SymLoadModuleEx", found.loadModule) ||
            !find(library, "SymFromAddr", found.fromAddress)) {
            return nullptr;
        }
        if (!find(library, "SymAddrIncludeInlineTrace", found.inlinedAt) ||
            !find(library, "SymQueryInlineTrace", found.queryInlined) ||
            !find(library, "SymFromInlineContext", found.fromInlined)) {
            found.inlinedAt = nullptr;
        }
        return &found;
    }();
    return loaded;
}

// DbgHelp is not to be called from two threads at once, and a suite names on several.
SRWLOCK dbgHelpInUse = SRWLOCK_INIT;

// What identifies this process's use of DbgHelp: no process of that handle is read, only the
// file loaded for it.
int sessionTag = 0;

std::string demangled(const char* name) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

struct Symbol {
    alignas(SYMBOL_INFO) std::array<unsigned char, sizeof(SYMBOL_INFO) + MAX_SYM_NAME> bytes{};

    SYMBOL_INFO* info() {
        auto* info = reinterpret_cast<SYMBOL_INFO*>(bytes.data());
        *info = SYMBOL_INFO{};
        info->SizeOfStruct = sizeof(SYMBOL_INFO);
        info->MaxNameLen = MAX_SYM_NAME;
        return info;
    }
};

void name(const DbgHelp& help, HANDLE session, DWORD64 base, std::uint64_t raw,
          const std::string& moduleName, CrashFrames& frames) {
    const std::uint64_t offset = raw & ~wire::exactFrame;
    // A return address may be just past its function's end: what called is the byte before.
    const std::uint64_t at = (raw & wire::exactFrame) != 0 || offset == 0 ? offset : offset - 1;
    const DWORD64 address = base + at;
    const auto add = [&](const SYMBOL_INFO* info, DWORD64 into) {
        ModuleFrame frame;
        frame.module = moduleName;
        frame.offset = offset;
        if (info != nullptr && info->NameLen > 0) {
            frame.function = demangled(info->Name);
            frame.functionOffset = into + (offset - at);
        }
        frames.inModule.push_back(std::move(frame));
    };
    if (base == 0) {
        add(nullptr, 0); // the file has gone or is no module: where, at least
        return;
    }
    Symbol symbol;
    DWORD64 into = 0;
    const DWORD inlined = help.inlinedAt != nullptr ? help.inlinedAt(session, address) : 0;
    DWORD context = 0;
    DWORD index = 0;
    if (inlined > 0 &&
        help.queryInlined(session, address, 0, address, address, &context, &index) != 0) {
        // Innermost first, each inlined frame's context the one after its callee's.
        for (DWORD level = 0; level < inlined; ++level) {
            SYMBOL_INFO* info = symbol.info();
            if (help.fromInlined(session, address, context + level, &into, info) != 0) {
                add(info, into);
            }
        }
    }
    SYMBOL_INFO* info = symbol.info();
    const bool found = help.fromAddress(session, address, &into, info) != 0;
    add(found ? info : nullptr, into);
}

} // namespace

CrashFrames nameFrames(const wire::RawFrames& raw) {
    CrashFrames frames;
    frames.moreInModule = raw.moreInModule;
    frames.outside = raw.outside;
    const std::string moduleName = std::filesystem::path(raw.module).filename().string();
    const DbgHelp* help = raw.offsets.empty() || raw.module.empty() ? nullptr : dbgHelp();
    if (help == nullptr) {
        for (const std::uint64_t offset : raw.offsets) {
            frames.inModule.push_back({{}, 0, {}, 0, moduleName, offset & ~wire::exactFrame});
        }
        return frames;
    }
    ::AcquireSRWLockExclusive(&dbgHelpInUse);
    const HANDLE session = &sessionTag;
    help->setOptions(SYMOPT_FAIL_CRITICAL_ERRORS | SYMOPT_NO_PROMPTS);
    // Looked for only beside the module, nowhere else, and nothing fetched.
    const std::string folder = std::filesystem::path(raw.module).parent_path().string();
    const bool begun = help->initialize(session, folder.c_str(), FALSE) != 0;
    // At the base the file asks for: its addresses are then those of its own tables.
    const DWORD64 base =
        begun ? help->loadModule(session, nullptr, raw.module.c_str(), nullptr, 0, 0, nullptr, 0)
              : 0;
    for (const std::uint64_t offset : raw.offsets) {
        name(*help, session, base, offset, moduleName, frames);
    }
    if (begun) {
        help->cleanup(session);
    }
    ::ReleaseSRWLockExclusive(&dbgHelpInUse);
    return frames;
}

} // namespace orbflick::host
