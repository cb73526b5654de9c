/*
 * Acts out one chosen behaviour in a process of its own, over a link to its supervisor taken from
 * the environment. A behaviour that finishes in order leaves through endSession, which puts a
 * verdict kind on the shared progress page and returns 0. The rest leave by a status or a signal,
 * or stay in a loop until something outside stops them.
 */
#include "runner_children.h"

#include "supervise/child_process.h"
#include "verdict/verdict.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace orbflick::host {

namespace {

// Ends its session on its own terms, with this kind (a number, unchecked) on its page.
int endSession(Progress& page, std::uint32_t kind) {
    // The kind goes in before the step is published, so a reader that sees Ended finds the kind
    // already there.
    page.endKind.set(kind);
    page.step.publish(Progress::Step::Ended);
    return 0;
}

void writePattern(std::FILE* stream, std::size_t size, char first) {
    const std::string text = pattern(size, first);
    std::fwrite(text.data(), 1, text.size(), stream);
    // The flush empties the stream's buffer, so one stream is written out before the next is
    // begun.
    std::fflush(stream);
}

} // namespace

std::string pattern(std::size_t size, char first) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) {
        // The letters start over every 4093 bytes, which is no multiple of 26: byte 4092 is first
        // + 10 and byte 4093 is first again. A lost block of 4096 bytes therefore moves the rest
        // by three places.
        text[i] = static_cast<char>(first + static_cast<char>((i % 4093) % 26));
    }
    return text;
}

int playRunnerChild(const std::string& what, const std::string& argument) {
    std::optional<SupervisorLink> link = SupervisorLink::fromEnvironment();
    Progress& page = link->progress();
    if (what == "echo") {
        char byte = 0;
        // A closed link ends the loop just as 'e' does, and 'e' itself is not answered. Byte 255
        // comes back as 0.
        while (link->receive(&byte, 1) && byte != 'e') {
            link->send(static_cast<unsigned char>(byte + 1));
        }
        return endSession(page, static_cast<std::uint32_t>(std::stoul(argument)));
    }
    if (what == "exit") {
        // _Exit runs no exit handlers and the page gets no end, so the status is all that tells of
        // it.
        std::_Exit(std::stoi(argument));
    }
    if (what == "abort") {
        std::abort();
    }
    if (what == "fault") {
        *static_cast<volatile int*>(nullptr) = 1;
    }
    if (what == "hang") {
        // The page is marked before the loop, or it would show no call in progress.
        page.enterPlugin();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    if (what == "flood") {
        page.enterPlugin();
        const std::string text = pattern(1U << 16U, 'a');
        for (;;) {
            std::fwrite(text.data(), 1, text.size(), stdout);
        }
    }
    if (what == "write") {
        const std::size_t size = std::stoul(argument);
        writePattern(stdout, size, 'a');
        // The division rounds down: 10 bytes on the output go with 2 on the error stream, and
        // fewer than 4 with none.
        writePattern(stderr, size / 4, 'A');
        return endSession(page, static_cast<std::uint32_t>(Verdict::Kind::Held));
    }
    // An unknown name publishes no end and does not return the 0 of an ended session.
    return 99;
}

} // namespace orbflick::host
