// What the supervisor writes of a session that ended unasked: the replay that cannot be
// written, told by the reason of the call that failed.
#include "crash_report.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <sys/resource.h>

namespace {

// A disk that holds `bytes` more, as a file size limit stands for it: with SIGXFSZ ignored, a
// write past the limit fails with EFBIG instead of ending the process.
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

class ReplayFolder : public testing::Test {
protected:
    void SetUp() override {
        std::string name =
            (std::filesystem::temp_directory_path() / "crash_report.XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        folder_ = name;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // What writeReplay threw, or "" when it wrote the replay.
    std::string refusal(const std::string& text) const {
        const FullDisk full(16);
        try {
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
        const std::string said = refusal(std::string(size - 1, 'x') + "\n");
        EXPECT_TRUE(said.starts_with("cannot write the replay " + folder_ + "/orbflick-crash-"))
            << said;
        EXPECT_TRUE(said.ends_with("-4711.scenario: File too large")) << said;
        EXPECT_TRUE(std::filesystem::is_empty(folder_));
    }
}

} // namespace
