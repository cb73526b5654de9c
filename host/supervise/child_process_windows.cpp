// A child on Windows: started with CreateProcessW (this program, as a rule), a file mapping
// for the page, two pipes for the lines and their outcomes, two more for its output when that
// is kept, and a job object so that the child never outlives its supervisor.
#include "session/interrupts.h"
#include "supervise/child_process.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace orbflick::host {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    [[nodiscard]] HANDLE get() const { return handle_; }
    [[nodiscard]] bool valid() const {
        return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE;
    }
    void reset(HANDLE handle = nullptr) {
        if (valid()) {
            ::CloseHandle(handle_);
        }
        handle_ = handle;
    }

private:
    HANDLE handle_;
};

class Mapping {
public:
    explicit Mapping(HANDLE page) {
        at_ = ::MapViewOfFile(page, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(Progress));
        if (at_ == nullptr) {
            fail("cannot map the session's page");
        }
    }
    ~Mapping() { ::UnmapViewOfFile(at_); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    [[nodiscard]] Progress& progress() const { return *static_cast<Progress*>(at_); }

private:
    void* at_ = nullptr;
};

bool writeAll(HANDLE handle, const char* bytes, std::size_t size) {
    while (size > 0) {
        DWORD wrote = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 20U));
        if (::WriteFile(handle, bytes, chunk, &wrote, nullptr) == 0 || wrote == 0) {
            return false;
        }
        bytes += wrote;
        size -= wrote;
    }
    return true;
}

std::wstring wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    // The narrow arguments and environment of the C runtime are in the ANSI code page.
    const int size =
        ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// One word of a command line as the C runtime splits it again: backslashes are plain unless
// a quote follows them.
void appendQuoted(std::wstring& line, const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += word;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring upperName(const std::wstring& entry) {
    // "=C:=C:\..." entries keep their leading '=' as part of the name.
    std::wstring name = entry.substr(0, entry.find(L'=', 1));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    return name;
}

// This process's environment with `added` in place of any entries of the same names, sorted
// by name as Windows keeps it, as one block.
std::wstring environmentBlock(const std::vector<std::wstring>& added) {
    std::vector<std::wstring> entries;
    if (wchar_t* const block = ::GetEnvironmentStringsW(); block != nullptr) {
        for (const wchar_t* e = block; *e != L'\0'; e += std::wcslen(e) + 1) {
            entries.emplace_back(e);
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const std::wstring& entry : added) {
        const std::wstring name = upperName(entry);
        std::erase_if(entries, [&](const std::wstring& e) { return upperName(e) == name; });
        entries.push_back(entry);
    }
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const std::wstring& a, const std::wstring& b) { return upperName(a) < upperName(b); });
    std::wstring text;
    for (const std::wstring& entry : entries) {
        text += entry;
        text += L'\0';
    }
    text += L'\0';
    return text;
}

std::wstring ownProgram() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size == 0) {
            fail("cannot find the host program");
        }
        if (size < path.size()) {
            path.resize(size);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string number(HANDLE handle) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(handle));
}

// A handle of this process the child may inherit: a copy, so that this process's own stays
// as it was.
HANDLE inheritable(HANDLE handle) {
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        ::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                          DUPLICATE_SAME_ACCESS) == 0) {
        return nullptr;
    }
    return copy;
}

// The exception codes a crash ends a process with: the unhandled-exception filter of the
// child makes them its exit code.
struct Exception {
    DWORD code;
    const char* what;
};
constexpr Exception exceptions[] = {
    {0xC0000005, "access violation"},
    {0xC0000006, "in-page error"},
    {0xC000001D, "illegal instruction"},
    {0xC0000025, "noncontinuable exception"},
    {0xC000008C, "array bounds exceeded"},
    {0xC000008D, "floating-point denormal operand"},
    {0xC000008E, "floating-point division by zero"},
    {0xC000008F, "floating-point inexact result"},
    {0xC0000090, "floating-point invalid operation"},
    {0xC0000091, "floating-point overflow"},
    {0xC0000092, "floating-point stack check"},
    {0xC0000093, "floating-point underflow"},
    {0xC0000094, "integer division by zero"},
    {0xC0000095, "integer overflow"},
    {0xC0000096, "privileged instruction"},
    {0xC00000FD, "stack overflow"},
    {0xC0000409, "stack buffer overrun"},
    {0x80000002, "datatype misalignment"},
    {0x80000003, "breakpoint"},
    {0x80000004, "single step"},
};

std::string hex(DWORD code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

// The crash an exit code stands for; none when it is an exit status.
std::optional<std::string> crashOf(DWORD code) {
    for (const Exception& e : exceptions) {
        if (e.code == code) {
            return hex(code) + ", " + e.what;
        }
    }
    // Any other error status of the system's own facility is an exception too.
    if ((code & 0xFFFF0000U) == 0xC0000000U) {
        return hex(code) + ", an exception";
    }
    return std::nullopt;
}

// The exit code the supervisor ends a child with, told apart by the supervisor having done so.
constexpr UINT killedCode = 137;

// The read end of a pipe the child writes its output into, and what came of it.
struct Captured {
    Handle from;
    CapturedStream kept;

    // Takes what is there without waiting; closes at the end of it.
    void take(std::size_t limit) {
        char chunk[1U << 16U];
        while (from.valid()) {
            DWORD waiting = 0;
            if (::PeekNamedPipe(from.get(), nullptr, 0, nullptr, &waiting, nullptr) == 0) {
                from.reset(); // its writer has gone and all it wrote is read
                return;
            }
            if (waiting == 0) {
                return;
            }
            DWORD got = 0;
            if (::ReadFile(from.get(), chunk, std::min<DWORD>(waiting, sizeof chunk), &got,
                           nullptr) == 0 ||
                got == 0) {
                from.reset();
                return;
            }
            kept.add(chunk, got, limit);
        }
    }
};

// The supervisor's hold on one child.
struct Child {
    std::optional<Mapping> mapping;
    Handle toChild;   // lines, written here
    Handle fromChild; // outcomes, read here
    Handle askFrames; // set to ask for the frames of a hang
    Handle job;
    Handle process;
    DWORD pid = 0;
    bool reaped = false;
    bool killed = false;
    ChildEnd end;
    std::size_t captureLimit = 0;
    Captured output;
    Captured error;

    void takeOutput() {
        output.take(captureLimit);
        error.take(captureLimit);
    }
};

// What the child is given: its ends of the pipes, the page, and the standard streams.
struct Inherited {
    Handle page;
    Handle in;
    Handle out;
    Handle askFrames;
    Handle nul;
    Handle output;
    Handle error;
};

void makeLink(Child& parts, Inherited& given) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    constexpr DWORD pipeSize = 1U << 16U;
    if (::CreatePipe(&read, &write, &inherit, pipeSize) == 0) {
        fail("cannot link to the session");
    }
    given.in.reset(read);
    parts.toChild.reset(write);
    if (::CreatePipe(&read, &write, &inherit, pipeSize) == 0) {
        fail("cannot link to the session");
    }
    parts.fromChild.reset(read);
    given.out.reset(write);
    // Only the child's ends go to the child.
    ::SetHandleInformation(parts.toChild.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(parts.fromChild.get(), HANDLE_FLAG_INHERIT, 0);
    // An event rather than a byte down the pipe: the child's thread that reads the pipe is
    // the one that hangs.
    parts.askFrames.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!parts.askFrames.valid()) {
        fail("cannot link to the session");
    }
    given.askFrames.reset(inheritable(parts.askFrames.get()));
    // Standard input is the supervisor's: the child reads its lines from the link.
    given.nul.reset(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr));
}

// The child's standard output and error: this process's own, or pipes whose other ends are
// read here.
void makeStreams(Child& parts, Inherited& given, const ChildStart& start) {
    if (!start.capture) {
        given.output.reset(inheritable(::GetStdHandle(STD_OUTPUT_HANDLE)));
        given.error.reset(inheritable(::GetStdHandle(STD_ERROR_HANDLE)));
        return;
    }
    parts.captureLimit = start.captureLimit;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    for (auto [ours, theirs] :
         {std::pair{&parts.output, &given.output}, std::pair{&parts.error, &given.error}}) {
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        if (::CreatePipe(&read, &write, &inherit, 1U << 16U) == 0) {
            fail("cannot keep the session's output");
        }
        ours->from.reset(read);
        theirs->reset(write);
        ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    }
}

void makePage(Child& parts, Inherited& given) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    given.page.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0,
                                          sizeof(Progress), nullptr));
    if (!given.page.valid()) {
        fail("cannot make the session's page");
    }
    parts.mapping.emplace(given.page.get());
    new (&parts.mapping->progress()) Progress();
}

// The session ends with the supervisor, however the supervisor ends.
void makeJob(Child& parts) {
    parts.job.reset(::CreateJobObjectW(nullptr, nullptr));
    if (!parts.job.valid()) {
        return;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (::SetInformationJobObject(parts.job.get(), JobObjectExtendedLimitInformation, &limits,
                                  sizeof limits) == 0) {
        parts.job.reset();
    }
}

void startChild(Child& parts, Inherited& given, const std::wstring& program,
                std::wstring commandLine, std::wstring environment) {
    std::vector<HANDLE> handles{given.page.get(), given.in.get(), given.out.get()};
    for (const Handle* h : {&given.askFrames, &given.nul, &given.output, &given.error}) {
        if (h->valid()) {
            handles.push_back(h->get());
        }
    }
    // Only these handles go to the child, not whatever else of this process is inheritable.
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> list(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    if (::InitializeProcThreadAttributeList(attributes, 1, 0, &size) == 0 ||
        ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                    handles.data(), handles.size() * sizeof(HANDLE), nullptr,
                                    nullptr) == 0) {
        fail("cannot start the session");
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = given.nul.get();
    startup.StartupInfo.hStdOutput = given.output.get();
    startup.StartupInfo.hStdError = given.error.get();
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION started{};
    const auto create = [&] {
        return ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED |
                                    EXTENDED_STARTUPINFO_PRESENT,
                                environment.data(), nullptr, &startup.StartupInfo, &started);
    };
    BOOL made = create();
    if (made == 0 && ::GetLastError() == ERROR_INTERNAL_ERROR) {
        // Seen once under Wine with both cores busy, and gone when asked again.
        ::Sleep(100);
        made = create();
    }
    ::DeleteProcThreadAttributeList(attributes);
    if (made == 0) {
        fail("cannot start the session");
    }
    parts.process.reset(started.hProcess);
    parts.pid = started.dwProcessId;
    const Handle thread(started.hThread);
    // In the job before it runs a single instruction, so that nothing it starts escapes it.
    if (parts.job.valid() && ::AssignProcessToJobObject(parts.job.get(), started.hProcess) == 0) {
        parts.job.reset();
    }
    ::ResumeThread(thread.get());
}

} // namespace

struct ChildProcess::Parts : Child {};

ChildProcess::ChildProcess(const ChildStart& start) : parts_(std::make_unique<Parts>()) {
    Inherited given;
    makePage(*parts_, given);
    makeLink(*parts_, given);
    makeStreams(*parts_, given, start);
    makeJob(*parts_);
    const std::wstring program = start.program.empty() ? ownProgram() : wide(start.program);
    std::wstring commandLine;
    appendQuoted(commandLine, program);
    for (const std::string& argument : start.arguments) {
        commandLine += L' ';
        appendQuoted(commandLine, wide(argument));
    }
    std::vector<std::wstring> added;
    for (const std::string& entry : start.environment) {
        added.push_back(wide(entry));
    }
    added.push_back(wide(std::string(childVariable) + "=" + number(given.page.get()) + "," +
                         number(given.in.get()) + "," + number(given.out.get()) + "," +
                         number(given.askFrames.get())));
    startChild(*parts_, given, program, std::move(commandLine), environmentBlock(added));
}

ChildProcess::~ChildProcess() {
    if (parts_->process.valid() && !parts_->reaped) {
        kill();
        end();
    }
}

Progress& ChildProcess::progress() {
    return parts_->mapping->progress();
}

long ChildProcess::id() const {
    return static_cast<long>(parts_->pid);
}

ChildProcess::Event ChildProcess::wait(int milliseconds, unsigned char& byte) {
    const unsigned heard = requestsHeard();
    const ULONGLONG until = ::GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    // Anonymous pipes cannot be waited on: they are looked at, often at first, then less so.
    for (int round = 0;; ++round) {
        // Kept before the byte that may follow it: the child wrote it first.
        parts_->takeOutput();
        DWORD waiting = 0;
        const bool open =
            ::PeekNamedPipe(parts_->fromChild.get(), nullptr, 0, nullptr, &waiting, nullptr) != 0;
        if (open && waiting > 0) {
            DWORD got = 0;
            return ::ReadFile(parts_->fromChild.get(), &byte, 1, &got, nullptr) != 0 && got == 1
                       ? Event::Byte
                       : Event::Ended;
        }
        if (!open) {
            return Event::Ended; // the child's end is closed: it has gone
        }
        if (::WaitForSingleObject(parts_->process.get(), 0) == WAIT_OBJECT_0) {
            // A last byte may have come just before its end.
            waiting = 0;
            ::PeekNamedPipe(parts_->fromChild.get(), nullptr, 0, nullptr, &waiting, nullptr);
            if (waiting == 0) {
                return Event::Ended;
            }
            continue;
        }
        const ULONGLONG now = ::GetTickCount64();
        if (now >= until || requestsHeard() != heard) {
            return Event::Waiting;
        }
        const DWORD pause = round < 50 ? 1 : 10;
        ::WaitForSingleObject(parts_->process.get(),
                              static_cast<DWORD>(std::min<ULONGLONG>(pause, until - now)));
    }
}

bool ChildProcess::send(std::string_view bytes) {
    return parts_->toChild.valid() && writeAll(parts_->toChild.get(), bytes.data(), bytes.size());
}

void ChildProcess::askForFrames() {
    if (!parts_->reaped && parts_->askFrames.valid()) {
        ::SetEvent(parts_->askFrames.get());
    }
}

void ChildProcess::kill() {
    if (!parts_->reaped) {
        parts_->killed = true;
        if (!parts_->job.valid() || ::TerminateJobObject(parts_->job.get(), killedCode) == 0) {
            ::TerminateProcess(parts_->process.get(), killedCode);
        }
    }
}

ChildEnd ChildProcess::end() {
    if (parts_->reaped) {
        return parts_->end;
    }
    parts_->reaped = true;
    DWORD code = 0;
    // A child that writes into a full pipe of ours would never end while it is not read.
    DWORD waited = WAIT_TIMEOUT;
    while (waited == WAIT_TIMEOUT) {
        parts_->takeOutput();
        const bool reading = parts_->output.from.valid() || parts_->error.from.valid();
        waited = ::WaitForSingleObject(parts_->process.get(), reading ? 10 : INFINITE);
    }
    parts_->takeOutput();
    if (waited != WAIT_OBJECT_0 || ::GetExitCodeProcess(parts_->process.get(), &code) == 0) {
        parts_->end = ChildEnd{ChildEnd::Kind::Crashed, 0, "it could not be waited for", false};
        return parts_->end;
    }
    if (parts_->killed && code == killedCode) {
        parts_->end = ChildEnd{ChildEnd::Kind::Killed, 0, {}, false};
    } else if (const std::optional<std::string> crash = crashOf(code)) {
        parts_->end = ChildEnd{ChildEnd::Kind::Crashed, 0, *crash, false};
    } else {
        parts_->end = ChildEnd{ChildEnd::Kind::Exited, static_cast<int>(code), {}, false};
    }
    return parts_->end;
}

const CapturedStream& ChildProcess::output() const {
    return parts_->output.kept;
}

const CapturedStream& ChildProcess::error() const {
    return parts_->error.kept;
}

struct SupervisorLink::Parts {
    Handle in;
    Handle out;
    Handle askFrames;
    std::optional<Mapping> mapping;
};

SupervisorLink::SupervisorLink(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
SupervisorLink::~SupervisorLink() = default;
SupervisorLink::SupervisorLink(SupervisorLink&&) noexcept = default;

namespace {

// A crash ends the child at once with its exception code: no dialog box, no debugger started
// by the system (under Wine, winedbg), nothing that waits or prints.
LONG WINAPI endByException(EXCEPTION_POINTERS* exception) {
    ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

HANDLE handleFrom(unsigned long long value) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

} // namespace

std::optional<SupervisorLink> SupervisorLink::fromEnvironment() {
    const char* value = std::getenv(childVariable);
    if (value == nullptr) {
        return std::nullopt;
    }
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::SetUnhandledExceptionFilter(&endByException);
    unsigned long long page = 0;
    unsigned long long in = 0;
    unsigned long long out = 0;
    unsigned long long askFrames = 0;
    if (std::sscanf(value, "%llu,%llu,%llu,%llu", &page, &in, &out, &askFrames) != 4) {
        throw std::runtime_error(std::string(childVariable) + " is not the host's own");
    }
    ::SetEnvironmentVariableA(childVariable, nullptr);
    ::_putenv((std::string(childVariable) + "=").c_str());
    auto parts = std::make_unique<Parts>();
    const Handle pageHandle(handleFrom(page));
    parts->in.reset(handleFrom(in));
    parts->out.reset(handleFrom(out));
    parts->askFrames.reset(handleFrom(askFrames));
    // What the plugin starts gets none of them.
    ::SetHandleInformation(parts->in.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(parts->out.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(parts->askFrames.get(), HANDLE_FLAG_INHERIT, 0);
    parts->mapping.emplace(pageHandle.get());
    return SupervisorLink(std::move(parts));
}

Progress& SupervisorLink::progress() {
    return parts_->mapping->progress();
}

bool SupervisorLink::receive(char* bytes, std::size_t size) {
    while (size > 0) {
        DWORD got = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 20U));
        if (::ReadFile(parts_->in.get(), bytes, chunk, &got, nullptr) == 0 || got == 0) {
            return false;
        }
        bytes += got;
        size -= got;
    }
    return true;
}

bool SupervisorLink::send(unsigned char byte) {
    const char c = static_cast<char>(byte);
    return writeAll(parts_->out.get(), &c, 1);
}

bool SupervisorLink::send(std::string_view bytes) {
    return writeAll(parts_->out.get(), bytes.data(), bytes.size());
}

std::intptr_t SupervisorLink::handle() const {
    return reinterpret_cast<std::intptr_t>(parts_->out.get());
}

std::intptr_t SupervisorLink::framesRequest() const {
    return reinterpret_cast<std::intptr_t>(parts_->askFrames.get());
}

} // namespace orbflick::host
