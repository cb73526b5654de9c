// What a supervisor and its child say to each other, written by one side and read by the other:
// every frame read back as sent, and a link cut short anywhere read as its end, not as a frame.
#include "supervise/wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using namespace orbflick::host;

namespace {

// The link as the bytes sent, cut after `limit` of them.
class Bytes {
public:
    // The members are initialised in the order they are declared, so bytes_ already holds the
    // moved text when its size is taken; the text must stay declared before the limit. The default
    // limit is cut down to that size, which means no cut at all.
    explicit Bytes(std::string bytes, std::size_t limit = std::string::npos)
        : bytes_(std::move(bytes)), limit_(std::min(limit, bytes_.size())) {}
    // The reader keeps a pointer to this object, so the link has to outlive it. The position is
    // held here and not in the reader, so a second reader would go on where the first one stopped.
    wire::Reader reader() {
        return wire::Reader([this](char* into, std::size_t size) {
            // A read is served whole or not at all. With a limit of 10 and 8 bytes taken, a
            // request for 4 fails, copies nothing and moves to the limit, so later reads find
            // nothing either. As the position never passes the limit, the subtraction cannot wrap.
            if (limit_ - at_ < size) {
                at_ = limit_;
                return false;
            }
            bytes_.copy(into, size, at_);
            at_ += size;
            return true;
        });
    }

private:
    std::string bytes_;
    std::size_t limit_;
    std::size_t at_ = 0;
};

// Three sources that are easy to get wrong: a name with a colon in it, which also separates name
// and line in "a:b.scenario:2", the standard input, and a file without statements.
std::vector<Source> someSources() {
    return {sourceFromText("a:b.scenario", "freeplay on\ntick 10\n"), Source{{}, true, "-", {}},
            sourceFromText("empty.scenario", "")};
}

} // namespace

TEST(Wire, AHandOverReadsBackAsTheSourcesSent) {
    Bytes link(wire::handOver(1, someSources()));
    wire::Reader reader = link.reader();
    const std::optional<wire::Reader::HandOver> given = reader.handOver();
    ASSERT_TRUE(given);
    // The first source is sent as an index beside the list: with 1 given, all three sources still
    // arrive, the one before it included.
    EXPECT_EQ(given->firstSource, 1U);
    ASSERT_EQ(given->sources.size(), 3U);
    EXPECT_EQ(given->sources[0].name, "a:b.scenario");
    ASSERT_EQ(given->sources[0].statements.size(), 2U);
    EXPECT_EQ(given->sources[0].statements[1].where, "a:b.scenario:2");
    EXPECT_EQ(toText(given->sources[0].statements[1]), "tick 10");
    EXPECT_TRUE(given->sources[1].standardInput);
    // An empty file and the standard input both arrive without statements, so only this flag tells
    // them apart.
    EXPECT_FALSE(given->sources[2].standardInput);
    EXPECT_TRUE(given->sources[2].statements.empty());
    EXPECT_FALSE(reader.next()); // nothing after it
}

TEST(Wire, LinesAndTheirEndReadBackInOrder) {
    // The length is given because a plain literal would end at the zero byte; the text of a line
    // must come through with all three characters.
    const std::string nul("a\0b", 3);
    Verdict stopped = Verdict::stoppedBy(15);
    Bytes link(wire::line(1, "tick 5") + wire::line(2, "") + wire::line(3, nul) +
               wire::end({Verdict::of(Verdict::Kind::ExpectationFailed), stopped}));
    wire::Reader reader = link.reader();
    for (const auto& [number, text] :
         {std::pair{1, std::string("tick 5")}, {2, std::string()}, {3, nul}}) {
        const auto next = reader.next();
        ASSERT_TRUE(next);
        const auto* line = std::get_if<wire::Reader::Line>(&*next);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->number, number);
        EXPECT_EQ(line->text, text);
    }
    const auto next = reader.next();
    ASSERT_TRUE(next);
    const auto* end = std::get_if<wire::Reader::End>(&*next);
    ASSERT_TRUE(end);
    // Only the kinds are compared: the end made by stoppedBy(15) comes back as Stopped.
    EXPECT_EQ(end->kinds, (std::vector<Verdict::Kind>{Verdict::Kind::ExpectationFailed,
                                                      Verdict::Kind::Stopped}));
}

TEST(Wire, ALinkCutShortAnywhereIsItsEnd) {
    const std::string handOver = wire::handOver(0, someSources());
    // Every cut from 0 to one byte short is tried. The full size is left out, since that would be
    // a whole frame.
    for (std::size_t cut = 0; cut < handOver.size(); ++cut) {
        Bytes link(handOver, cut);
        EXPECT_FALSE(link.reader().handOver()) << "cut after " << cut << " bytes";
    }
    const std::string line = wire::line(7, "console orbflick");
    for (std::size_t cut = 0; cut < line.size(); ++cut) {
        Bytes link(line, cut);
        EXPECT_FALSE(link.reader().next()) << "cut after " << cut << " bytes";
    }
}

TEST(Wire, WhatIsNoFrameIsRefusedAndAnEndKeepsOnlyKinds) {
    Bytes garbage("X");
    EXPECT_FALSE(garbage.reader().next());
    // An end whose count claims more kinds than came, one of them no kind.
    std::string end = wire::end({Verdict(), Verdict()});
    // The last byte is the second verdict's kind, and 200 is the value that is no kind.
    end[end.size() - 1] = static_cast<char>(200);
    // The byte after the first holds the count, which now claims 5 kinds where 2 were sent. The
    // reader must neither wait for the missing three nor drop what did come: the one valid kind,
    // Held, is kept.
    end[1] = 5;
    Bytes link(end);
    const auto next = link.reader().next();
    ASSERT_TRUE(next);
    EXPECT_EQ(std::get<wire::Reader::End>(*next).kinds,
              (std::vector<Verdict::Kind>{Verdict::Kind::Held}));
}

TEST(Wire, AnAnswerNamesOnlyWhatALineCanEndWith) {
    using K = Verdict::Kind;
    for (const K kind :
         {K::Held, K::Quit, K::Interrupted, K::ExpectationFailed, K::PluginFailed, K::WatchFailed,
          K::Malformed, K::UnusableModule, K::UnusableOutput, K::Stopped}) {
        EXPECT_TRUE(wire::answersALine(static_cast<unsigned char>(kind))) << kindName(kind);
    }
    // A child that crashed, hangs or was ended by the plugin cannot send an answer itself, so a
    // byte with one of these kinds must not be taken for one.
    for (const K kind : {K::Crashed, K::Hung, K::EndedProcess, K::Usage, K::UnusableFile}) {
        EXPECT_FALSE(wire::answersALine(static_cast<unsigned char>(kind))) << kindName(kind);
    }
    // The ready byte must not pass for the answer to a line, nor must a value beyond the kinds.
    EXPECT_FALSE(wire::answersALine(wire::readyByte));
    EXPECT_FALSE(wire::answersALine(255));
}

// The child's end as the supervisor reads it, a byte at a time after the first.
struct EndRead {
    bool whole = false;
    std::string where;
    std::string message;
    std::size_t taken = 0; // bytes the reader wanted
};

// Starts at index 1 because the first byte only tells which frame follows. A byte is counted
// before it is offered, so the one at which the reader stops is counted too, and a whole frame
// comes to its size less one.
EndRead readEnd(const std::string& frame) {
    wire::EndTextReader reader;
    EndRead read;
    for (std::size_t at = 1; at < frame.size(); ++at) {
        ++read.taken;
        if (!reader.wants(static_cast<unsigned char>(frame[at]))) {
            break;
        }
    }
    read.whole = reader.whole();
    read.where = reader.where();
    read.message = reader.message();
    return read;
}

// A reader fed the frame's bytes after the first, as the supervisor feeds it.
template <typename Reader> Reader fed(const std::string& frame) {
    Reader reader;
    // The feeding is done in the loop's condition, which is why the body is empty. It stops at the
    // reader's first refusal or at the end of the bytes, whichever comes first.
    for (std::size_t at = 1;
         at < frame.size() && reader.wants(static_cast<unsigned char>(frame[at])); ++at) {
    }
    return reader;
}

TEST(Wire, ARandomSessionsStatisticsAndReplayAreReadBackAsSent) {
    RuleStatistics sent;
    std::int64_t n = 0;
    // Every count gets a value of its own, 1007, 2007, 3007 and so on, so a count that is lost,
    // doubled or swapped with another shows up in the comparison below.
    RuleStatistics::eachCount(sent, [&n](std::int64_t& count) { count = 1000 * ++n + 7; });
    const std::string frame = wire::statisticsText(sent);
    ASSERT_EQ(static_cast<unsigned char>(frame.front()), wire::statisticsByte);
    const std::optional<RuleStatistics> read = fed<wire::StatisticsReader>(frame).statistics();
    ASSERT_TRUE(read);
    std::vector<std::int64_t> got;
    RuleStatistics::eachCount(*read, [&got](std::int64_t count) { got.push_back(count); });
    // The number is checked first, as the loop below runs over what was read and would pass over
    // counts that are missing.
    ASSERT_EQ(got.size(), RuleStatistics::counts);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], 1000 * static_cast<std::int64_t>(i + 1) + 7) << "count " << i;
    }
    // A frame cut short, or whose text is not the counts, holds none.
    EXPECT_FALSE(fed<wire::StatisticsReader>(frame.substr(0, frame.size() - 1)).statistics());
    std::string one = frame;
    // A space is replaced and not removed, so the frame keeps its length and fails for its text.
    one[one.find(' ')] = 'x';
    EXPECT_FALSE(fed<wire::StatisticsReader>(one).statistics());
    const std::string fewer = frame.substr(0, frame.rfind(' '));
    std::string shortened(1, static_cast<char>(wire::statisticsByte));
    const std::string counts = fewer.substr(1 + sizeof(std::uint32_t));
    const auto size = static_cast<std::uint32_t>(counts.size());
    // The size is written anew to match the shorter text. With the old size the reader would still
    // be waiting for bytes, and the test would show a frame cut short instead of one with a count
    // missing.
    shortened.append(reinterpret_cast<const char*>(&size), sizeof size);
    shortened += counts;
    // Being whole proves that the frame itself is in order, so the refusal on the next line can
    // only come from the number of counts.
    EXPECT_TRUE(fed<wire::StatisticsReader>(shortened).whole());
    EXPECT_FALSE(fed<wire::StatisticsReader>(shortened).statistics()) << "one count too few";
    const std::string more = frame.substr(1 + sizeof(std::uint32_t)) + " 5";
    std::string longer(1, static_cast<char>(wire::statisticsByte));
    // The same the other way: one count more, and a size that includes it.
    const auto longerSize = static_cast<std::uint32_t>(more.size());
    longer.append(reinterpret_cast<const char*>(&longerSize), sizeof longerSize);
    longer += more;
    EXPECT_TRUE(fed<wire::StatisticsReader>(longer).whole());
    EXPECT_FALSE(fed<wire::StatisticsReader>(longer).statistics()) << "one count too many";

    Verdict difference = Verdict::failure(Verdict::Kind::ExpectationFailed, "fuzz: seed 2", "d");
    difference.replay = "# shrunk\ntick 501\nexpect no log\n";
    difference.shrunk = "fuzz: shrunk from 43 to 7 statements";
    difference.way = "difference in ball velocity at `tick`";
    // The replay text has a frame and a reader of its own, separate from the end's place and
    // message. The three texts set above are expected back unchanged, line breaks and backquotes
    // included.
    const wire::ReplayReader replay = fed<wire::ReplayReader>(wire::replayText(difference));
    ASSERT_TRUE(replay.whole());
    EXPECT_EQ(replay.replay(), difference.replay);
    EXPECT_EQ(replay.shrunk(), difference.shrunk);
    EXPECT_EQ(replay.way(), difference.way);
}

TEST(Wire, AnEndsPlaceAndMessageAreReadBackAsSentAndCut) {
    // Longer than a frame may carry. It must come back as exactly endTextLimit characters and
    // still count as a whole frame.
    const std::string longMessage(5000, 'm');
    struct Case {
        std::string where;
        std::string message;
        std::string messageRead;
    };
    for (const Case& c :
         {Case{"t/x.scenario:12", "expected log \"a\"", "expected log \"a\""},
          Case{"", "no place", "no place"}, Case{"onUnload", "", ""}, Case{"", "", ""},
          Case{"w", longMessage, std::string(wire::endTextLimit, 'm')}}) {
        const std::string frame =
            wire::endText(Verdict::failure(Verdict::Kind::ExpectationFailed, c.where, c.message));
        ASSERT_EQ(static_cast<unsigned char>(frame.front()), wire::endTextByte);
        // The word "after" stands for whatever the link carries next. A reader that ran on into it
        // would take more bytes than the frame has, which the count at the end of the loop would
        // show.
        const EndRead read = readEnd(frame + "after");
        EXPECT_TRUE(read.whole) << c.where;
        EXPECT_EQ(read.where, c.where);
        EXPECT_EQ(read.message, c.messageRead);
        // It stops at its own end: what follows is the link's, not the frame's.
        EXPECT_EQ(read.taken, frame.size() - 1) << c.where;
    }
}

TEST(Wire, AnEndThatClaimsTooMuchOrStopsShortIsNotWhole) {
    std::string frame = wire::endText(Verdict::failure(Verdict::Kind::Held, "w", "m"));
    // With only the last byte missing, the reader still wants more and must not report a whole
    // frame.
    EXPECT_FALSE(readEnd(frame.substr(0, frame.size() - 1)).whole);
    // Two of the four bytes that give the size, which follow the frame's first byte.
    frame[1] = static_cast<char>(0xff); // a size past the limit
    frame[2] = static_cast<char>(0xff);
    const EndRead read = readEnd(frame);
    EXPECT_FALSE(read.whole);
    // The four size bytes are enough to refuse it. Waiting for a body of the claimed size would
    // swallow bytes that belong to later frames.
    EXPECT_EQ(read.taken, 4U); // it stops at the size
}

// A crash's frames as the supervisor reads them, a byte at a time after the first.
struct FramesRead {
    // Empty unless the frame arrived whole and its parts add up.
    std::optional<wire::RawFrames> frames;
    std::size_t taken = 0;
};

FramesRead readFrames(const std::vector<unsigned char>& frame) {
    wire::FramesReader reader;
    FramesRead read;
    for (std::size_t at = 1; at < frame.size(); ++at) {
        ++read.taken;
        if (!reader.wants(frame[at])) {
            break;
        }
    }
    read.frames = reader.frames();
    return read;
}

std::vector<unsigned char> framesFrame(std::string_view module,
                                       const std::vector<std::uint64_t>& offsets,
                                       std::uint64_t more, std::uint64_t outside) {
    // putFrames writes into memory its caller provides and returns how much it used, so the buffer
    // starts at the largest size a frame can have and is then cut to the part written.
    std::vector<unsigned char> frame(wire::framesFrameLimit);
    frame.resize(wire::putFrames(frame.data(), module, offsets.data(),
                                 static_cast<std::uint32_t>(offsets.size()), more, outside));
    return frame;
}

TEST(Wire, FramesAreReadBackAsSentCutToTheirLimitAndStopAtTheirEnd) {
    // The first offset carries the exactFrame flag within its own value. The flag has to survive
    // the trip, since the offsets are compared as plain numbers.
    const std::vector<std::uint64_t> three{0x11a4U | wire::exactFrame, 0x2000, 0x30};
    std::vector<std::uint64_t> many(70);
    for (std::size_t i = 0; i < many.size(); ++i) {
        many[i] = 0x1000 + i;
    }
    const struct {
        std::string module;
        std::vector<std::uint64_t> offsets;
        std::uint64_t more;
        std::string moduleRead;
        std::size_t offsetsRead;
        // For the 70 offsets this is the 2 reported by the caller plus the 6 past the limit of 64,
        // so 8; no frame is dropped without being counted.
        std::uint64_t moreRead;
    } cases[] = {
        {"/m/OrbFlick.so", three, 0, "/m/OrbFlick.so", 3, 0},
        {"", {}, 0, "", 0, 0},
        // Past 64 frames the rest are counted, and a name too long to carry is none.
        {"m.so", many, 2, "m.so", 64, 8},
        {std::string(5000, 'n'), three, 0, "", 3, 0},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> frame = framesFrame(c.module, c.offsets, c.more, 12);
        // Holds for the 5000-character name too: the name is left out, but its three offsets are
        // still sent.
        ASSERT_LE(frame.size(), wire::framesFrameLimit);
        ASSERT_EQ(frame.front(), wire::framesByte);
        const std::size_t size = frame.size();
        frame.push_back('R'); // what the link says next is not the frame's
        const FramesRead read = readFrames(frame);
        ASSERT_TRUE(read.frames.has_value()) << c.module.substr(0, 20);
        EXPECT_EQ(read.frames->module, c.moduleRead);
        ASSERT_EQ(read.frames->offsets.size(), c.offsetsRead);
        // Compares as many offsets as were read, so for the long list it shows that the first 64
        // are kept, in order.
        EXPECT_TRUE(std::equal(read.frames->offsets.begin(), read.frames->offsets.end(),
                               c.offsets.begin()));
        EXPECT_EQ(read.frames->moreInModule, c.moreRead);
        EXPECT_EQ(read.frames->outside, 12U);
        // The 'R' pushed on behind the frame must be left untouched.
        EXPECT_EQ(read.taken, size - 1);
    }
}

TEST(Wire, FramesThatStopShortClaimTooMuchOrDoNotAddUpAreNone) {
    const std::vector<unsigned char> frame = framesFrame("m.so", {1, 2}, 0, 0);
    // One byte short of the last offset: the frame is refused as a whole, and the first offset is
    // not handed out by itself.
    EXPECT_FALSE(readFrames({frame.begin(), frame.end() - 1}).frames);

    std::vector<unsigned char> huge = frame;
    // The last of the four size bytes, the highest one in little-endian order, where it claims
    // more than two thousand million bytes.
    huge[4] = 0x7f; // a size no frame has
    const FramesRead read = readFrames(huge);
    EXPECT_FALSE(read.frames);
    EXPECT_EQ(read.taken, 4U); // it stops at the size

    std::vector<unsigned char> lying = frame;
    // The size is left as it was, so the frame arrives complete, but three offsets need 24 bytes
    // and only 16 are there. The reader has to check the count against the bytes it holds, or it
    // would read past them.
    lying[1 + 4 + 16 + 4 + 4] = 3; // three offsets claimed, two sent
    EXPECT_FALSE(readFrames(lying).frames);
}
