// What supervision costs: a random session of a million ticks played by the host program, in
// a supervised child process and in the host's own process. The supervisor makes no system
// call per tick or per statement, so the two should be within a few percent. And what a
// session costs before it plays anything: an empty scenario file, the module named as a user
// names it, supervised and in-process; the difference is what starting and ending the child
// costs, paid once per scenario file by a run of many.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const host = ORBFLICK_HOST_PROGRAM;
const char* const module = ORBFLICK_MODULE_PATH;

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
        throw std::runtime_error("the host did not play the session");
    }
}

void fuzzMillion(benchmark::State& state, bool inProcess) {
    std::vector<std::string> arguments{"--fuzz", "--seed", "1", "--ticks", "1000000"};
    if (inProcess) {
        arguments.emplace_back("--in-process");
    }
    for (auto _ : state) {
        play(arguments);
    }
}

void supervised(benchmark::State& state) {
    fuzzMillion(state, false);
}
void inProcess(benchmark::State& state) {
    fuzzMillion(state, true);
}

// An empty file of its own, gone with the benchmark.
class EmptyScenario {
public:
    EmptyScenario()
        : path_(std::filesystem::temp_directory_path() /
                ("orbflick-bench-empty-" + std::to_string(::getpid()) + ".scenario")) {
        if (!std::ofstream(path_)) {
            throw std::runtime_error("cannot write " + path_.string());
        }
    }
    ~EmptyScenario() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    EmptyScenario(const EmptyScenario&) = delete;
    EmptyScenario& operator=(const EmptyScenario&) = delete;
    [[nodiscard]] std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

void emptyScenario(benchmark::State& state, bool inProcess) {
    const EmptyScenario empty;
    std::vector<std::string> arguments{"--module", module, empty.path()};
    if (inProcess) {
        arguments.emplace_back("--in-process");
    }
    for (auto _ : state) {
        play(arguments);
    }
}

void emptySupervised(benchmark::State& state) {
    emptyScenario(state, false);
}
void emptyInProcess(benchmark::State& state) {
    emptyScenario(state, true);
}

} // namespace

BENCHMARK(supervised)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(inProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(emptySupervised)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK(emptyInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

BENCHMARK_MAIN();
