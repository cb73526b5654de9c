// What the supervisor makes of a session that ended unasked: the report and the replay from a
// page the child may have written anything over, and a replay that cannot be written, told by
// the reason of the call that failed.
#include "supervise/crash_report.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace orbflick::host;

namespace {

// The beginning of a line that has no statement to name. Where a statement is known its place
// comes first, so those rows write the line out.
constexpr const char* segfault = "the plugin crashed (SIGSEGV, segmentation fault)";

struct Page {
    const char* name;
    bool fuzz; // against the statements of a random session drawn again, not a file
    // Writes a page as a child would have left it. A plain function pointer, so the rows' lambdas
    // capture nothing.
    void (*scribble)(Progress&);
    std::string line;   // the report's line
    std::string played; // the replay after its two comment lines
};

// Found by the test framework through the argument's type. It prints the row's name where the
// framework would otherwise dump the bytes of the object.
void PrintTo(const Page& page, std::ostream* os) {
    *os << page.name;
}

// Playing the file's or the random session's statement N, at tick T of a run of TICKS.
void playing(Progress& page, std::int64_t n, std::int64_t tick = 0, std::int64_t ticks = 0) {
    // Sources and statements are numbered from 1, so source 1 is the one file there is and
    // statement 2 is its "tick 10". A tick and a run of 0 stand for a statement that is not a run.
    page.step.set(Progress::Step::Playing);
    page.source.set(1);
    page.statement.set(n);
    page.tick.set(tick);
    page.ticks.set(ticks);
}
// At the end, after the file's three statements, one of which an interrupt cut short.
void cutAtTheEnd(Progress& page, std::int64_t cutStatement, std::int64_t cutTicks) {
    // All three statements were begun, yet the cut tells how far play really got. With statement 2
    // cut after 4 ticks, the replay is "freeplay on" and "tick 4", and the third statement is left
    // out.
    page.step.set(Progress::Step::OnUnload);
    page.source.set(1);
    page.statement.set(3);
    page.cutSource.set(1);
    page.cutStatement.set(cutStatement);
    page.cutTicks.set(cutTicks);
}
// Plus one, because 0 on the page means that no host call was made.
constexpr std::uint32_t getLocalCar = static_cast<std::uint32_t>(standin::Op::GetLocalCar) + 1;

class ScribbledPage : public testing::TestWithParam<Page> {};

TEST_P(ScribbledPage, GivesALineAndAReplayOfWhatCouldBeRead) {
    const std::vector<Source> sources{
        {parseScenario("freeplay on\ntick 10\nconsole orbflick\n", "a.scenario"), false}};
    std::vector<Statement> drawn = parseScenario("car wheels 4\ntick 7\n", "x");
    // A drawn statement carries a place of its own, which is how the report comes to say "fuzz:2"
    // where a file would give its name and line.
    drawn[0].where = "fuzz:1";
    drawn[1].where = "fuzz:2";
    // Nothing typed and nothing running, so the replay can come from the file or from the drawn
    // statements alone.
    const std::vector<ReplayLine> typed;
    const std::optional<Statement> running;
    // The file is there in both cases. The pointer decides which list the page's statement number
    // is read against: null means the file.
    const SessionRecord session{sources, 0, GetParam().fuzz ? &drawn : nullptr, typed, running};

    Progress page;
    GetParam().scribble(page);
    const CrashReading reading = readCrash(page, segfault, session);
    EXPECT_EQ(crashLine(reading.scene), GetParam().line);
    // The replay opens with the command and the crash line as comments, then holds the statements
    // that lead to the crash.
    EXPECT_EQ(replayText({"a.scenario"}, reading.scene, reading.played),
              "# orbflick-host a.scenario\n# " + GetParam().line + "\n" + GetParam().played);
}

TEST(CrashVerdict, HoldsWhereTheSessionWasAsData) {
    CrashScene scene;
    scene.what = "the plugin did not return within 10 s";
    scene.step = Progress::Step::Playing;
    scene.statement = parseStatement("tick 10", "a.scenario:2");
    scene.tick = 3;
    scene.ticks = 10;
    scene.lastHostCall = getLocalCar;
    // The scene does not tell a hang from a crash by itself; the caller passes the kind, and it
    // must come out unchanged.
    const Verdict verdict = crashVerdict(scene, Verdict::Kind::Hung);
    EXPECT_EQ(verdict.kind, Verdict::Kind::Hung);
    EXPECT_EQ(verdict.source, "a.scenario");
    EXPECT_EQ(verdict.line, 2);
    EXPECT_EQ(verdict.statement, "tick 10");
    EXPECT_EQ(verdict.tick, 3);
    EXPECT_EQ(verdict.ticks, 10);
    EXPECT_EQ(verdict.lastHostCall, "GameWrapper::GetLocalCar");
    EXPECT_EQ(verdictLine(verdict), "a.scenario:2: the plugin did not return within 10 s during "
                                    "\"tick 10\" (tick 3 of 10); its last host call was "
                                    "GameWrapper::GetLocalCar");

    // The scene's tick is still 3 of 10 here, yet the verdict must give 0: without a statement
    // there is no run for the tick to belong to.
    scene.statement.reset();
    scene.step = Progress::Step::OnLoad;
    scene.lastHostCall = 0;
    const Verdict outside = crashVerdict(scene, Verdict::Kind::Hung);
    EXPECT_EQ(outside.where, "");
    EXPECT_EQ(outside.statement, "");
    EXPECT_EQ(outside.tick, 0);
    EXPECT_EQ(outside.lastHostCall, "");
}

// Each field is judged by itself, so nonsense in one does not spoil the others. A bad host call
// leaves the statement and the replay standing. A tick that does not match its run is dropped and
// the run is replayed whole, as "tick 10". A statement that cannot be found leaves the replay
// empty. At the end, a cut past the file is ignored and all three statements are replayed, while a
// cut of 11 ticks in a run of 10 leaves that run out.
INSTANTIATE_TEST_SUITE_P(
    Pages, ScribbledPage,
    testing::Values(
        // What the checks must let through.
        Page{"sane", false,
             [](Progress& p) {
                 // The crash came in tick 3 of 10, so the replay ends with "tick 3": it stops at
                 // the crash and the console line is not in it.
                 playing(p, 2, 3, 10);
                 p.lastHostCall.set(getLocalCar);
             },
             "a.scenario:2: the plugin crashed (SIGSEGV, segmentation fault) during \"tick 10\" "
             "(tick 3 of 10); its last host call was GameWrapper::GetLocalCar",
             "freeplay on\ntick 3\n"},
        Page{"a host call that had not returned", false,
             [](Progress& p) {
                 playing(p, 2, 3, 10);
                 // The same call with the top bit set. The report then says "during the host call"
                 // instead of naming it as the last one.
                 p.lastHostCall.set(0x8000'0000U | getLocalCar);
             },
             "a.scenario:2: the plugin crashed (SIGSEGV, segmentation fault) during \"tick 10\" "
             "(tick 3 of 10); during the host call GameWrapper::GetLocalCar",
             "freeplay on\ntick 3\n"},
        Page{"sane random session", true, [](Progress& p) { playing(p, 2, 2, 7); },
             "fuzz:2: the plugin crashed (SIGSEGV, segmentation fault) during \"tick 7\" (tick 2 "
             "of 7); it had made no host call",
             "car wheels 4\ntick 2\n"},
        Page{"sane cut", false, [](Progress& p) { cutAtTheEnd(p, 2, 4); },
             std::string(segfault) + " in onUnload at the end; it had made no host call",
             "freeplay on\ntick 4\n"},
        // Nonsense.
        Page{"every byte 0xff", false,
             [](Progress& p) { std::memset(static_cast<void*>(&p), 0xff, sizeof p); },
             std::string(segfault) +
                 " at a step the page does not name; its last host call cannot be read",
             ""},
        Page{"a host call one past the last", false,
             [](Progress& p) {
                 playing(p, 1);
                 // The note is the operation's number plus one, so opCount is the highest that
                 // names a call and this is the first that does not.
                 p.lastHostCall.set(standin::opCount + 1);
             },
             "a.scenario:1: the plugin crashed (SIGSEGV, segmentation fault) during \"freeplay "
             "on\"; its last host call cannot be read",
             "freeplay on\n"},
        Page{"a host call whose low byte names one", false,
             [](Progress& p) {
                 playing(p, 1);
                 // Cut down to its low byte this would name GetLocalCar, so the note has to be
                 // checked at its full width.
                 p.lastHostCall.set(0x100 + getLocalCar);
             },
             "a.scenario:1: the plugin crashed (SIGSEGV, segmentation fault) during \"freeplay "
             "on\"; its last host call cannot be read",
             "freeplay on\n"},
        Page{"under way, but no host call", false,
             [](Progress& p) {
                 playing(p, 1);
                 // The bit says that a call is under way while the rest says there was none. That
                 // is unreadable, not the same as "it had made no host call".
                 p.lastHostCall.set(0x8000'0000U);
             },
             "a.scenario:1: the plugin crashed (SIGSEGV, segmentation fault) during \"freeplay "
             "on\"; its last host call cannot be read",
             "freeplay on\n"},
        Page{"a tick past its run", false, [](Progress& p) { playing(p, 2, 11, 10); },
             "a.scenario:2: the plugin crashed (SIGSEGV, segmentation fault) during \"tick "
             "10\"; it had made no host call",
             "freeplay on\ntick 10\n"},
        Page{"a tick of another run", false, [](Progress& p) { playing(p, 2, 3, 70); },
             "a.scenario:2: the plugin crashed (SIGSEGV, segmentation fault) during \"tick "
             "10\"; it had made no host call",
             "freeplay on\ntick 10\n"},
        Page{"a statement past the file's end", false, [](Progress& p) { playing(p, 4); },
             std::string(segfault) +
                 " during a statement the page does not name; it had made no host call",
             ""},
        Page{"a negative statement", false, [](Progress& p) { playing(p, -1); },
             std::string(segfault) +
                 " during a statement the page does not name; it had made no host call",
             ""},
        Page{"a source past the last", false,
             [](Progress& p) {
                 playing(p, 1);
                 // There is one source, so 2 is past the last. The statement number is good in
                 // itself but has no list to be looked up in.
                 p.source.set(2);
             },
             std::string(segfault) +
                 " during a statement the page does not name; it had made no host call",
             ""},
        Page{"a random session's step past its end", true, [](Progress& p) { playing(p, 3); },
             std::string(segfault) +
                 " during a statement the page does not name; it had made no host call",
             ""},
        Page{"a cut past the file's end", false,
             [](Progress& p) { cutAtTheEnd(p, 1'000'000'000'000, 4); },
             std::string(segfault) + " in onUnload at the end; it had made no host call",
             "freeplay on\ntick 10\nconsole orbflick\n"},
        Page{"a cut run of more ticks than it has", false,
             [](Progress& p) { cutAtTheEnd(p, 2, 11); },
             std::string(segfault) + " in onUnload at the end; it had made no host call",
             "freeplay on\n"}));

// A disk that holds `bytes` more, as a file size limit stands for it: with SIGXFSZ ignored, a
// write past the limit fails with EFBIG instead of ending the process.
class FullDisk {
public:
    // The limit holds for the whole process and for each file it writes, not for the replay alone,
    // so an object of this class should live as briefly as possible.
    explicit FullDisk(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Set before the limit is lowered, so no write can meet the limit while the signal would
        // still end the process.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowers the soft limit alone. The hard one stays, and so the destructor can raise the
        // soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk() {
        // The limit goes back first and the signal after it, the reverse of the constructor, for
        // the same reason.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    // A copy would put the limit and the signal back a second time, at the end of its own life.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

class ReplayFolder : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's final name over the X's, so it needs a string that can be
        // changed.
        std::string name =
            (std::filesystem::temp_directory_path() / "crash_report.XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        folder_ = name;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // What writeReplay threw, or "" when it wrote the replay.
    std::string refusal(const std::string& text) const {
        // 16 bytes is less than either text the test writes. The object goes when this function
        // returns, so the test's own checks run with the old limit.
        const FullDisk full(16);
        try {
            // The number ends up in the replay's file name, where the test looks for it.
            writeReplay(folder_, 4711, text);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }

    std::string folder_;
};

TEST_F(ReplayFolder, AFullDiskIsToldAsSuchAndLeavesNoReplay) {
    // One short enough to wait in the C library's buffer until fclose, and one that does not.
    for (const std::size_t size : {std::size_t{100}, std::size_t{100'000}}) {
        SCOPED_TRACE(size);
        // The newline is part of the count, so the text is exactly `size` bytes long.
        const std::string said = refusal(std::string(size - 1, 'x') + "\n");
        // The part of the name between this beginning and the number is left unchecked.
        EXPECT_TRUE(said.starts_with("cannot write the replay " + folder_ + "/orbflick-crash-"))
            << said;
        // The system's text for EFBIG, whether the failing call was a write or the closing one. A
        // later call that changed errno would put another reason here.
        EXPECT_TRUE(said.ends_with("-4711.scenario: File too large")) << said;
        // Whatever was written before the failure must be removed, or half a replay could be
        // mistaken for a whole one.
        EXPECT_TRUE(std::filesystem::is_empty(folder_));
    }
}

// The frames' lines: each frame as what names it best, a file below the current folder from
// there, one outside it as it is, control bytes shown safely, and the counts last.
TEST(FrameLines, EachFrameAsItsNamesHaveItAndTheCountsLast) {
    // The expected lines name files from the current folder, so the first frame's path is built
    // from it: the folder and its slash are taken off and "OrbFlick/OrbFlick.cpp" remains.
    const std::string here = std::filesystem::current_path().string();
    CrashFrames frames;
    // One frame for each choice. A name with a file gives the file and line; a name without one
    // gives the offset into the function and the place in the module; no name gives the place in
    // the module alone. The last shows that a newline in a name is written as an escape and cannot
    // start a line of its own.
    frames.inModule = {
        {"OrbFlick::onViewportTick()", 0, here + "/OrbFlick/OrbFlick.cpp", 57, "OrbFlick.so",
         0x11a4},
        {"OrbFlick::onLoad()", 0, "/elsewhere/x.cpp", 9, "OrbFlick.so", 0x1200},
        {"OrbFlick::onLoad()", 0x1a, "", 0, "OrbFlick.so", 0x1300},
        {"", 0, "", 0, "OrbFlick.so", 0x2f0},
        {"bad\nname", 0, "", 0, "OrbFlick.so", 0x10},
    };
    // One here and twelve below, so that both "frame" and "frames" are covered.
    frames.moreInModule = 1;
    frames.outside = 12;
    const std::vector<std::string> expected{
        "in OrbFlick::onViewportTick() at OrbFlick/OrbFlick.cpp:57",
        "in OrbFlick::onLoad() at /elsewhere/x.cpp:9",
        "in OrbFlick::onLoad()+0x1a (OrbFlick.so+0x1300)",
        "in OrbFlick.so+0x2f0",
        "in bad\\nname+0x0 (OrbFlick.so+0x10)",
        "\u2026 and 1 more frame in the module",
        "\u2026 and 12 frames outside the module",
    };
    EXPECT_EQ(frameLines(frames), expected);

    CrashFrames outside;
    // With no frame from the module, a single line says so together with the count outside.
    outside.outside = 1;
    EXPECT_EQ(frameLines(outside),
              std::vector<std::string>{"no frame in the module, 1 frame outside it"});
    frames.moreInModule = 0;
    frames.outside = 0;
    // Five frames and five lines: a count of 0 adds no line.
    EXPECT_EQ(frameLines(frames).size(), 5U) << "no count of nothing";
    EXPECT_EQ(frameLines(CrashFrames{}), std::vector<std::string>{"no frame could be taken"});
}

} // namespace
