// What several files at once gain: `orbflick-host --each` over a folder of long files, one at a
// time and two at once, the host program started as a user starts it. Each file is a supervised
// session of its own that spends its time in the plugin's ticks, so two cores should play two
// files in nearly the time of one.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* const host = ORBFLICK_HOST_PROGRAM;
constexpr int files = 8;

// The folder of long files, made once and removed at exit.
const std::string& suiteFolder() {
    static const struct Folder {
        fs::path path =
            fs::temp_directory_path() / ("orbflick-suite-bench-" + std::to_string(::getpid()));
        Folder() {
            fs::create_directories(path);
            // The host keeps its record of what failed in the folder it runs from: this one.
            fs::current_path(path);
            for (int i = 0; i < files; ++i) {
                fs::create_directories(path / "suite");
                std::ofstream(path / "suite" / ("long_" + std::to_string(i) + ".scenario"))
                    << "freeplay on\ngamestate on\ncar at 0 0 0\nball at 0 0 50\njump on\n"
                       "car wheels 0\ntick 1500000\n";
            }
        }
        ~Folder() {
            std::error_code ec;
            fs::current_path(fs::temp_directory_path(), ec);
            fs::remove_all(path, ec);
        }
        std::string text = "suite";
    } folder;
    return folder.text;
}

void play(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{host};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, host, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the host did not play the suite");
    }
}

void each(benchmark::State& state) {
    const std::string jobs = std::to_string(state.range(0));
    const std::string folder = suiteFolder();
    for (auto _ : state) {
        play({"--each", "--jobs", jobs, folder});
    }
    state.counters["files"] = files;
}

} // namespace

BENCHMARK(each)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

BENCHMARK_MAIN();
