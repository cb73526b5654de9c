#include "supervise/supervised_child.h"

#include "session/interrupts.h"
#include "session/output.h"
#include "session/session.h"
#include "session/standard_input.h"
#include "supervise/child_process.h"
#include "supervise/crash_capture.h"
#include "supervise/wire.h"

#include <iostream>
#include <variant>

namespace orbflick::host {

std::optional<Verdicts> playSupervisedSession(const HostOptions& options,
                                              const std::string& modulePath,
                                              const VerdictSink& told) {
    std::optional<SupervisorLink> link = SupervisorLink::fromEnvironment();
    if (!link) {
        return std::nullopt;
    }
    // Interrupts and stops come from the supervisor, not from the terminal.
    ignoreInterrupts();
    sendFramesOnCrash(*link);
    struct Unsent {
        Unsent() = default;
        Unsent(const Unsent&) = delete;
        Unsent& operator=(const Unsent&) = delete;
        ~Unsent() { stopSendingFrames(); }
    } const unsent; // before the link goes
    Progress& page = link->progress();
    noteWritingIn(&page.writing);
    // The page goes with the link; what is written after it, a failed write's report say, is
    // marked nowhere.
    struct Unnoted {
        Unnoted() = default;
        Unnoted(const Unnoted&) = delete;
        Unnoted& operator=(const Unnoted&) = delete;
        ~Unnoted() { noteWritingIn(nullptr); }
    } const unnoted;
    wire::Reader reader(
        [&link](char* bytes, std::size_t size) { return link->receive(bytes, size); });
    const std::optional<wire::Reader::HandOver> handOver = reader.handOver();
    if (!handOver) {
        Verdict lost = Verdict::failure(Verdict::Kind::Usage, "",
                                        "the session's sources did not come from its supervisor");
        told(lost);
        return Verdicts{lost};
    }
    std::optional<RuleStatistics> reached;
    const SessionPlan plan{options, modulePath, handOver->sources, handOver->firstSource, &reached};
    const auto player = [&](PluginHost& host, ModuleWatch* watch) {
        std::cout.flush();
        link->send(wire::readyByte);
        for (;;) {
            const auto next = reader.next();
            if (!next) {
                return Verdicts{Verdict()}; // the supervisor has gone
            }
            if (const auto* end = std::get_if<wire::Reader::End>(&*next)) {
                Verdicts counted;
                for (const Verdict::Kind kind : end->kinds) {
                    counted.push_back(Verdict::of(kind));
                    counted.back().signal = page.signal.get();
                }
                return counted.empty() ? Verdicts{Verdict()} : counted;
            }
            const auto& line = std::get<wire::Reader::Line>(*next);
            page.statement.set(line.number);
            const Verdict verdict = playLine(host, watch, line.text, line.number, told);
            told(verdict);
            std::cout.flush();
            std::cerr.flush();
            link->send(static_cast<unsigned char>(verdict.kind));
        }
    };
    Verdicts verdicts = playSession(plan, page, player, told);
    // The supervisor reads the end from here: a failed write of the output counts too.
    if (std::optional<Verdict> failed = outputFailure()) {
        told(*failed);
        verdicts.push_back(std::move(*failed));
    }
    if (reached) {
        link->send(wire::statisticsText(*reached));
    }
    const Verdict ended = decisive(verdicts);
    page.endKind.set(static_cast<std::uint32_t>(ended.kind));
    if (!ended.where.empty() || !ended.message.empty()) {
        link->send(wire::endText(ended)); // a supervisor gone hears nothing more
    }
    // A random session's difference goes back as data too, for whoever plays many.
    for (const Verdict& verdict : verdicts) {
        if (!verdict.replay.empty()) {
            link->send(wire::replayText(verdict));
            break;
        }
    }
    page.step.publish(Progress::Step::Ended);
    return verdicts;
}

} // namespace orbflick::host
