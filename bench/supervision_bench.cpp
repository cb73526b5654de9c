// What supervision costs: a random session of a million ticks played by the host program, in
// a supervised child process and in the host's own process. The supervisor makes no system
// call per tick or per statement, so the two should be within a few percent.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const host = ORBFLICK_HOST_PROGRAM;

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

} // namespace

BENCHMARK(supervised)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(inProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
