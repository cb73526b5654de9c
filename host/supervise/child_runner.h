#pragma once

// One session in a child process, the way every part of the host that wants one runs it: the
// supervisor of a session, and anything that plays many. The caller says what the child is
// started as and what it is told over the link; the runner says what comes back, the child's
// end and a call into the plugin that does not return, as events.

#include "engine/progress.h"
#include "supervise/child_process.h"
#include "supervise/sanitizer_report.h"
#include "supervise/wire.h"
#include "verdict/verdict.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbflick::host {

struct ChildRun {
    ChildStart start;
    // A call into the plugin that has not returned after this long is a hang; 0 waits for ever.
    std::uint64_t timeoutSeconds = 0;
    // The child's temporary folder its own, removed once it has ended, with whatever it left.
    bool ownTemporaryFolder = false;
    // Where a stop is heard for this child and others at once: passed on to its page as it is
    // waited for. Null: whoever heeds the interrupts writes into its page.
    const Progress* stopFrom = nullptr;
    // Called with the child's page each time next()'s wait for the child times out (every
    // 50 ms), from the thread that waits: how far it has come, for a progress line. Empty: none.
    std::function<void(const Progress&)> look;
    // Called once the child has gone or is ended as hung, before anything of its end is passed
    // on (a sanitizer's report to standard error): where a look shows a line, it goes here.
    std::function<void()> whenGone;
};

// A child's own temporary folder; none when it cannot be made, and the child uses the usual.
class ChildFolder {
public:
    ChildFolder();
    ~ChildFolder();
    ChildFolder(const ChildFolder&) = delete;
    ChildFolder& operator=(const ChildFolder&) = delete;
    // NAME=VALUE for the child's environment: where its system looks for the folder.
    [[nodiscard]] std::vector<std::string> environment() const;

private:
    std::filesystem::path path_;
};

// What came from the child.
struct ChildEvent {
    enum class Kind {
        Byte,  // it sent one
        Ended, // it has gone
        Hung,  // a call into the plugin did not return: the child is ended
    };
    Kind kind = Kind::Ended;
    unsigned char byte = 0; // Byte
    ChildEnd end;           // Ended, and Hung (Killed)
    // A sanitizer's report of the child's, whole, once it has gone; passed on as its output is.
    std::string sanitizerReport;
    // Ended, after the child's session ended on its own terms: the verdict that decides it, as
    // its page says, with where and why as the child sent them over the link.
    std::optional<Verdict> verdict;
    bool toldByChild = true; // false for a verdict its page does not hold
    // With that verdict, a random session's statistics, as it sent them.
    std::optional<RuleStatistics> reached;

    std::string hang; // Hung: why it counts as one
    // Ended unasked, and Hung: the frames of the thread that crashed or hung, as the child
    // sent them before it went; none where it could not.
    std::optional<wire::RawFrames> frames;
};

class ChildRunner {
public:
    // Starts it. Under the sanitizers, a crash is left to end it by its signal.
    explicit ChildRunner(const ChildRun& run);

    [[nodiscard]] Progress& page() { return child_.progress(); }
    [[nodiscard]] long id() const { return child_.id(); }
    // False when the child has gone.
    bool send(std::string_view bytes) { return child_.send(bytes); }
    // Waits for what comes next. After Ended or Hung, the same again.
    ChildEvent next();
    // Whether the child has gone, without waiting for it; a byte it sent meanwhile comes next.
    bool gone();
    // What the child wrote, if it was captured; its error with a sanitizer's report last.
    [[nodiscard]] const CapturedStream& output() const { return child_.output(); }
    [[nodiscard]] const CapturedStream& error() const {
        return errorWithReport_ ? *errorWithReport_ : child_.error();
    }

private:
    ChildEvent ended(ChildEvent event);
    // A sanitizer's report, as the child's own output: to standard error, or kept with it.
    void passOn(const std::string& report);

    std::optional<ChildFolder> folder_; // first: it goes after the child
    SanitizerReports reports_;          // so does this
    ChildProcess child_;
    std::uint64_t timeoutSeconds_;
    const Progress* stopFrom_;
    std::function<void(const Progress&)> look_;
    std::function<void()> whenGone_;
    std::optional<ChildEvent> last_;             // once it has gone
    std::optional<unsigned char> pending_;       // a byte gone() read
    std::optional<wire::EndTextReader> endText_; // once the child sent its end's place and why
    std::optional<wire::ReplayReader> replay_;   // once the child sent its difference's replay
    std::optional<wire::StatisticsReader> statistics_; // once a random session sent them
    std::optional<wire::RawFrames> frames_;            // once the child sent them
    // Reads the rest of a frame whose first byte came, each byte fed to wants: false when the
    // child went before it was whole.
    template <typename Wants> bool readFrame(Wants wants, std::chrono::milliseconds patience);
    // Reads the frames whose first byte came into frames_ (none when they do not read as a
    // frame); false when the child went before they were whole.
    bool takeFrames();
    std::optional<std::size_t> captureLimit_; // when its output is kept
    std::optional<CapturedStream> errorWithReport_;
};

} // namespace orbflick::host
