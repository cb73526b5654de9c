// What a campaign of --fuzz gains from several workers, and what its progress line costs:
// `orbflick-host --fuzz --runs 8` at one and two jobs, its standard error a file, and at two
// jobs a pseudo-terminal, where the line is shown. Each seed is a supervised session of its own
// that spends its time in ticks, so two cores should play nearly twice the ticks a second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* const host = ORBFLICK_HOST_PROGRAM;
constexpr int runs = 8;
constexpr long ticks = 1'000'000;

// A pseudo-terminal's master, read to its end after each run: the line is short and rare, so
// nothing it writes fills the terminal's buffer meanwhile.
struct Terminal {
    int master = -1;
    std::string slave;
    Terminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        slave = ::ptsname(master);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Terminal() { ::close(master); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    void drain() const {
        char bytes[4096];
        while (::read(master, bytes, sizeof bytes) > 0) {
        }
    }
};

void play(const std::vector<std::string>& arguments, const char* error) {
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
    posix_spawn_file_actions_addopen(&actions, 2, error, O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, host, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the host did not play the campaign");
    }
}

void campaign(benchmark::State& state, bool atTerminal) {
    const std::vector<std::string> arguments{
        "--fuzz",        "--runs", std::to_string(runs),          "--ticks", std::to_string(ticks),
        "--no-failures", "--jobs", std::to_string(state.range(0))};
    const Terminal terminal;
    for (auto _ : state) {
        play(arguments, atTerminal ? terminal.slave.c_str() : "/dev/null");
        terminal.drain();
    }
    state.counters["ticks_per_second"] =
        benchmark::Counter(static_cast<double>(runs) * static_cast<double>(ticks),
                           benchmark::Counter::kIsIterationInvariantRate);
}

void toFile(benchmark::State& state) {
    campaign(state, false);
}
void atTerminal(benchmark::State& state) {
    campaign(state, true);
}

} // namespace

BENCHMARK(toFile)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(atTerminal)
    ->ArgName("jobs")
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

BENCHMARK_MAIN();
