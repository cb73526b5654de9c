// A crash's frames on Windows: an unhandled-exception filter unwinds the faulting thread from
// the exception's context; a hang's, a watcher thread the supervisor wakes through an event,
// which stops the thread that calls into the plugin and unwinds it from its context. Both
// unwind with the system's own unwinder, RtlLookupFunctionEntry and RtlVirtualUnwind, from the
// modules' unwind tables, and write the frame with one WriteFile.
#include "supervise/crash_capture.h"

#include "loader/module_note.h"
#include "supervise/wire.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace orbflick::host {

namespace {

// Everything the filter and the watcher use is made before they can run: nothing of it is
// allocated there.
HANDLE linkHandle = nullptr;
HANDLE askedEvent = nullptr;
HANDLE pluginThread = nullptr;
std::uintptr_t pluginStackTop = 0;
DWORD watcherId = 0;
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
// One walk at a time, a crash's for good: the walk and the frame are kept here.
std::atomic<bool> walking{false};
std::atomic<DWORD> walker{0};
DWORD crashCode = 0;
std::array<unsigned char, wire::framesFrameLimit> frame{};
std::array<char, std::size_t{wire::framesModuleLimit} + 1> moduleFile{};

struct Walk {
    std::array<std::uint64_t, wire::framesLimit> offsets{};
    std::uint32_t count = 0;
    std::uint64_t more = 0;
    std::uint64_t outside = 0;
    std::uintptr_t start = 0; // the module's image, where it is loaded now
    std::uintptr_t end = 0;
};
Walk walk;
alignas(16) CONTEXT walkedContext{};

// A walk longer than any sane stack stops here.
constexpr std::uint64_t walkLimit = 1'000'000;

// The noted module's image as loaded at this moment: a module loaded again under --watch may
// be elsewhere than the last one.
void findModule(Walk& into) {
    into.start = 0;
    into.end = 0;
    const std::string_view file = notedModuleFile();
    if (file.empty() || file.size() >= moduleFile.size()) {
        return;
    }
    std::memcpy(moduleFile.data(), file.data(), file.size());
    moduleFile[file.size()] = '\0';
    HMODULE module = nullptr;
    if (::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, moduleFile.data(),
                             &module) == 0 ||
        module == nullptr) {
        return;
    }
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    into.start = reinterpret_cast<std::uintptr_t>(base);
    into.end = into.start + nt->OptionalHeader.SizeOfImage;
}

// Unwinds from `context` up to the stack's top; `context` is used up.
void unwind(CONTEXT& context, std::uintptr_t stackTop, Walk& into) {
    into.count = 0;
    into.more = 0;
    into.outside = 0;
    for (std::uint64_t n = 0; n < walkLimit; ++n) {
        const DWORD64 pc = context.Rip;
        if (pc == 0) {
            return;
        }
        // The first is where the thread stopped; the others are return addresses, whose call
        // is the byte before.
        const bool exact = n == 0;
        const std::uintptr_t at = exact ? pc : pc - 1;
        if (at >= into.start && at < into.end) {
            if (into.count < into.offsets.size()) {
                into.offsets[into.count++] = (pc - into.start) | (exact ? wire::exactFrame : 0);
            } else {
                ++into.more;
            }
        } else {
            ++into.outside;
        }
        const DWORD64 sp = context.Rsp;
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION function = ::RtlLookupFunctionEntry(pc, &imageBase, nullptr);
        if (function == nullptr) {
            // A function with no unwind entry touches no stack of its own: it returns to
            // where the stack points.
            if ((sp & 7U) != 0 || sp + 8 > stackTop) {
                return;
            }
            std::memcpy(&context.Rip, reinterpret_cast<const void*>(sp), sizeof context.Rip);
            context.Rsp = sp + 8;
        } else {
            void* handlerData = nullptr;
            DWORD64 establisher = 0;
            ::RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, pc, function, &context, &handlerData,
                               &establisher, nullptr);
        }
        // Each caller's frame lies above its callee's, inside the stack: anything else is a
        // stack the walk cannot trust.
        if (context.Rsp <= sp || context.Rsp >= stackTop) {
            return;
        }
    }
}

void writeFrame() {
    const std::size_t size = wire::putFrames(frame.data(), notedModuleFile(), walk.offsets.data(),
                                             walk.count, walk.more, walk.outside);
    DWORD wrote = 0;
    if (linkHandle == nullptr) {
        return; // the link has gone
    }
    // One write: the frame is far smaller than the pipe holds.
    ::WriteFile(linkHandle, frame.data(), static_cast<DWORD>(size), &wrote, nullptr);
}

std::uintptr_t ownStackTop() {
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    ::GetCurrentThreadStackLimits(&low, &high);
    return high;
}

// What a crash ends a process with; C++ exceptions and the system's notices are none.
bool fatal(DWORD code) {
    return (code & 0xC0000000U) == 0xC0000000U || code == EXCEPTION_DATATYPE_MISALIGNMENT ||
           code == EXCEPTION_BREAKPOINT || code == EXCEPTION_SINGLE_STEP;
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
    const DWORD self = ::GetCurrentThreadId();
    if (self == watcherId && walker.load() == self) {
        // The walk of a hung thread faulted: no frames, and the hang stays a hang.
        ::ResumeThread(pluginThread);
        walker.store(0);
        walking.store(false);
        ::ExitThread(0);
    }
    if (walker.load() == self) {
        // The walk of a crash faulted: the crash is told as it was, without its frames.
        ::TerminateProcess(::GetCurrentProcess(), crashCode);
    }
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (fatal(code) && !walking.exchange(true)) {
        crashCode = code;
        walker.store(self);
        findModule(walk);
        // Unwound from a copy, kept here rather than on a stack that may have overflowed:
        // what the filters after this one see stays as it was.
        walkedContext = *exception->ContextRecord;
        unwind(walkedContext, ownStackTop(), walk);
        writeFrame();
        walker.store(0);
    }
    return previousFilter != nullptr ? previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

void sendHungFrames() {
    bool idle = false;
    if (!walking.compare_exchange_strong(idle, true)) {
        return;
    }
    walker.store(::GetCurrentThreadId());
    // Found before the thread is stopped: the loader's lock may be one it holds. Should the
    // unwinder still wait on a lock it holds, the supervisor ends the child after its
    // patience, and the hang is told all the same, without frames.
    findModule(walk);
    if (::SuspendThread(pluginThread) != static_cast<DWORD>(-1)) {
        walkedContext.ContextFlags = CONTEXT_FULL;
        if (::GetThreadContext(pluginThread, &walkedContext) != 0) {
            unwind(walkedContext, pluginStackTop, walk);
            writeFrame();
        }
        ::ResumeThread(pluginThread);
    }
    walker.store(0);
    walking.store(false);
}

DWORD WINAPI watch(void* /*unused*/) {
    const HANDLE waited[] = {askedEvent, pluginThread};
    for (;;) {
        const DWORD woken = ::WaitForMultipleObjects(2, waited, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0) {
            sendHungFrames();
            continue;
        }
        if (woken == WAIT_OBJECT_0 + 1) {
            // The system ended that thread without a filter (Wine does so for a stack
            // overflow it has no room to tell): the process ends with it, as it would have
            // without this thread.
            DWORD code = 0;
            ::GetExitCodeThread(pluginThread, &code);
            ::TerminateProcess(::GetCurrentProcess(), code);
        }
        return 0;
    }
}

} // namespace

void sendFramesOnCrash(const SupervisorLink& link) {
    linkHandle = reinterpret_cast<HANDLE>(link.handle());
    askedEvent = reinterpret_cast<HANDLE>(link.framesRequest());
    pluginStackTop = ownStackTop();
    ::DuplicateHandle(
        ::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &pluginThread,
        THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION | SYNCHRONIZE, FALSE,
        0);
    // A stack that overflowed leaves the filter this much of it.
    ULONG guarantee = 64U << 10U;
    ::SetThreadStackGuarantee(&guarantee);
    previousFilter = ::SetUnhandledExceptionFilter(&onCrash);
    if (askedEvent != nullptr && pluginThread != nullptr) {
        // A small stack: it only waits, and walks with what is made above.
        const HANDLE watcher = ::CreateThread(nullptr, 64U << 10U, &watch, nullptr,
                                              STACK_SIZE_PARAM_IS_A_RESERVATION, &watcherId);
        if (watcher != nullptr) {
            ::CloseHandle(watcher);
        }
    }
}

void stopSendingFrames() {
    linkHandle = nullptr;
}

} // namespace orbflick::host
