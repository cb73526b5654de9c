// A sanitizer's report as the cause of a child's end: the cause read from real reports and from
// texts that hold none, and the end it makes of the child's status or signal, for the report
// and for the tries of shrinking it.
#include "supervise/sanitizer_report.h"
#include "supervise/shrink_tries.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace orbflick::host;

namespace {

// As AddressSanitizer writes it, the stacks and the shadow bytes cut short.
constexpr const char* useAfterFree =
    "=================================================================\n"
    "==20174==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010 at pc "
    "0x5582c0d534c6 bp 0x7ffd406cdb80 sp 0x7ffd406cdb78\n"
    "READ of size 4 at 0x602000000010 thread T0\n"
    "    #0 0x5582c0d534c5 in fail /src/tests/modules/faulty_module.cpp:43\n"
    "    #1 0x7f549e045249 in __libc_start_call_main ../sysdeps/nptl/libc_start_call_main.h:58\n"
    "\n"
    "0x602000000010 is located 0 bytes inside of 4-byte region "
    "[0x602000000010,0x602000000014)\n"
    "freed by thread T0 here:\n"
    "    #0 0x7f549eeba3c8 in operator delete(void*, unsigned long) "
    "../../../../src/libsanitizer/asan/asan_new_delete.cpp:164\n"
    "\n"
    "SUMMARY: AddressSanitizer: heap-use-after-free /src/tests/modules/faulty_module.cpp:43 in "
    "fail\n"
    "Shadow bytes around the buggy address:\n"
    "=>0x0c047fff8000: fa fa[fd]fa fa fa fa fa fa fa fa fa fa fa fa fa\n"
    "==20174==ABORTING\n";

} // namespace

// The cause is what stands between "SUMMARY: " and the place. From "SUMMARY: AddressSanitizer:
// heap-use-after-free /src/tests/modules/faulty_module.cpp:43 in fail" the path and the function
// go, and "AddressSanitizer: heap-use-after-free" is left. A place may be an absolute or relative
// path, a file with no line, or a module in brackets. The leak has no place, so all its words are
// kept but the closing full stop.
TEST(SanitizerCause, IsTheSummarysSanitizerAndKindWithoutItsPlace) {
    const struct {
        const char* name;
        std::string report;
        // Empty where the report gives no cause. A summary must start its line, be ended by a
        // newline, and name both a sanitizer and a kind in plain text. The newline matters because
        // a child can die while writing: "heap-use-af" would otherwise pass for a kind. A summary
        // that breaks these rules does not end the search, since a good one may follow it.
        std::optional<std::string> cause;
    } cases[] = {
        {"use after free", useAfterFree, "AddressSanitizer: heap-use-after-free"},
        {"double free, its place in the runtime",
         "==20200==ERROR: AddressSanitizer: attempting double-free on 0x602000000010 in thread "
         "T0:\n"
         "SUMMARY: AddressSanitizer: double-free "
         "../../../../src/libsanitizer/asan/asan_new_delete.cpp:164 in operator delete(void*, "
         "unsigned long)\n"
         "==20200==ABORTING\n",
         "AddressSanitizer: double-free"},
        {"a leak, which has no place",
         "==20182==ERROR: LeakSanitizer: detected memory leaks\n\n"
         "Direct leak of 24 byte(s) in 1 object(s) allocated from:\n"
         "    #0 0x7f375a0b89cf in __interceptor_malloc "
         "../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69\n\n"
         "SUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s).\n",
         "AddressSanitizer: 24 byte(s) leaked in 1 allocation(s)"},
        // What UndefinedBehaviorSanitizer writes into its file: the summary alone, its place
        // relative and its function missing.
        {"undefined behaviour",
         "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior faulty_module.cpp:48:36 in \n",
         "UndefinedBehaviorSanitizer: undefined-behavior"},
        {"a place in a module with no line",
         "SUMMARY: AddressSanitizer: SEGV (/lib/x86_64-linux-gnu/libc.so.6+0x15a8d) in strlen\n",
         "AddressSanitizer: SEGV"},
        {"a file known without its line",
         "SUMMARY: AddressSanitizer: stack-buffer-overflow /src/a.cpp in f\n",
         "AddressSanitizer: stack-buffer-overflow"},
        {"a place that is no ASCII",
         "SUMMARY: AddressSanitizer: heap-use-after-free /home/jos\xc3\xa9/a.cpp:7 in f\n",
         "AddressSanitizer: heap-use-after-free"},
        {"a warning, which ends nothing",
         "==4711==WARNING: ASan is ignoring requested __asan_handle_no_return: stack type: "
         "default top: 0x7ffd; bottom 0x7f00; size: 0xfd (1021)\n",
         std::nullopt},
        {"nothing", "", std::nullopt},
        {"the summary cut off as the child died",
         "==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x60\n"
         "SUMMARY: AddressSanitizer: heap-use-af",
         std::nullopt},
        {"a summary that is not a sanitizer's", "SUMMARY: tests: 3 failed\n", std::nullopt},
        {"a sanitizer that names no kind", "SUMMARY: AddressSanitizer: /src/a.cpp:7 in f\n",
         std::nullopt},
        {"bytes that are no text in the kind",
         std::string("SUMMARY: AddressSanitizer: heap-\x01\xff-free /a.cpp:1\n"), std::nullopt},
        {"a garbled summary first, a whole one after",
         "SUMMARY: Address\x7fSanitizer: x\n"
         "SUMMARY: AddressSanitizer: stack-overflow /src/a.cpp:9 in f\n",
         "AddressSanitizer: stack-overflow"},
        {"a summary inside a line is none",
         "the plugin logged SUMMARY: AddressSanitizer: heap-use-after-free\n", std::nullopt},
    };
    for (const auto& c : cases) {
        // The row's name is added to each failure message, and as EXPECT does not stop the test,
        // the other rows are still tried.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sanitizerCause(c.report), c.cause);
    }
}

// A report that names a cause outweighs both the exit status and the signal. Status 1 with such a
// report is a crash, while status 1 with none, or with a summary cut short, is the plugin ending
// the process.
TEST(SanitizerCause, NamesTheCrashWhateverEndedTheChildAfterIt) {
    // Builds the event the supervisor would hold once the child is gone. A row fills the status
    // for an exit or the crash text for a signal and leaves the other at 0 or empty. The texts are
    // taken by value, so they can be moved into the event.
    const auto ended = [](ChildEnd::Kind kind, int status, std::string crash, std::string report) {
        ChildEvent event;
        event.end.kind = kind;
        event.end.status = status;
        event.end.crash = std::move(crash);
        event.sanitizerReport = std::move(report);
        return event;
    };
    const struct {
        const char* name;
        ChildEvent event;
        Verdict::Kind kind;
        // The sentence shown to the user, with the cause in brackets after a crash or the status
        // after an exit.
        std::string what;
        // The bare cause without the sentence, which is what two tries are compared by. For a
        // crash it is the text inside the brackets of `what`, and for an exit the status as text,
        // "1".
        std::string how;
    } cases[] = {
        {"the report's status", ended(ChildEnd::Kind::Exited, 1, "", useAfterFree),
         Verdict::Kind::Crashed, "the plugin crashed (AddressSanitizer: heap-use-after-free)",
         "AddressSanitizer: heap-use-after-free"},
        // abort_on_error=1 in the user's options
        {"an abort after the report",
         ended(ChildEnd::Kind::Crashed, 0, "SIGABRT, aborted", useAfterFree),
         Verdict::Kind::Crashed, "the plugin crashed (AddressSanitizer: heap-use-after-free)",
         "AddressSanitizer: heap-use-after-free"},
        {"the plugin's own exit(1)", ended(ChildEnd::Kind::Exited, 1, "", ""),
         Verdict::Kind::EndedProcess, "the plugin ended the process (status 1)", "1"},
        {"an exit with a report that names nothing",
         ended(ChildEnd::Kind::Exited, 1, "", "SUMMARY: AddressSanitizer: heap-use-af"),
         Verdict::Kind::EndedProcess, "the plugin ended the process (status 1)", "1"},
        {"a signal and no report",
         ended(ChildEnd::Kind::Crashed, 0, "SIGILL, illegal instruction", ""),
         Verdict::Kind::Crashed, "the plugin crashed (SIGILL, illegal instruction)",
         "SIGILL, illegal instruction"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same event goes to unaskedEnd for the report and to crashEnd for shrinking. Both
        // must prefer the sanitizer's cause over the signal: were one to say SIGABRT and the other
        // heap-use-after-free, a shrunk scenario could end in another way than the crash reported.
        // The scene passed to crashEnd is empty because `how` is expected to follow from the event
        // alone.
        const UnaskedEnd end = unaskedEnd(c.event);
        EXPECT_EQ(end.kind, c.kind);
        EXPECT_EQ(end.what, c.what);
        // What a try of shrinking must end with to count as the same way.
        EXPECT_EQ(crashEnd(c.event, CrashScene{}).how, c.how);
    }
}
