/*
 * Turns what a supervisor and its child tell each other into bytes, and reads those bytes back.
 * Toward the child go one hand-over, then lines, then an end, which Reader pulls in through
 * receive_ as it needs them. From the child come frames of texts and crash frames, which their
 * readers are fed one byte at a time through wants. Fields carry no names, so a writer and its
 * reader must keep the same order and widths.
 */
#include "supervise/wire.h"

#include <charconv>
#include <cstring>
#include <initializer_list>

namespace orbflick::host::wire {

namespace {

constexpr char lineKind = 'L';
constexpr char endKind = 'E';

// Numbers go in the machine's own byte order: both sides are the same program.
template <typename T> void put(std::string& frame, T value) {
    // The argument's type alone sets how many bytes go out, so the casts at the calls are part of
    // the format: a plain size_t there could differ from what the reader takes.
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    frame.append(bytes, sizeof value);
}

void putText(std::string& frame, std::string_view text) {
    put(frame, static_cast<std::uint64_t>(text.size()));
    frame += text;
}

} // namespace

// Layout: firstSource and the count as 32 bits each, then for each source a flag byte, its name
// and its text, both texts led by a 64-bit size. Reader::handOver takes them in this order.
std::string handOver(std::uint32_t firstSource, const std::vector<Source>& sources) {
    std::string frame;
    put(frame, firstSource);
    put(frame, static_cast<std::uint32_t>(sources.size()));
    for (const Source& source : sources) {
        put(frame, static_cast<std::uint8_t>(source.standardInput ? 1 : 0));
        putText(frame, source.name);
        putText(frame, source.text);
    }
    return frame;
}

std::string line(std::int32_t number, std::string_view text) {
    std::string frame(1, lineKind);
    put(frame, number);
    putText(frame, text);
    return frame;
}

std::string end(const Verdicts& verdicts) {
    std::string frame(1, endKind);
    put(frame, static_cast<std::uint32_t>(verdicts.size()));
    for (const Verdict& verdict : verdicts) {
        put(frame, static_cast<std::uint8_t>(verdict.kind));
    }
    return frame;
}

// True only for verdict kinds that a played line can end with. The range is checked first, since
// the byte may be no kind at all; Supervision::relay turns a refused byte into a Usage verdict.
bool answersALine(unsigned char byte) {
    if (byte >= kindCount) {
        return false;
    }
    const auto kind = static_cast<Verdict::Kind>(byte);
    return !isCrash(kind) && kind != Verdict::Kind::Usage && kind != Verdict::Kind::UnusableFile;
}

template <typename T> bool Reader::take(T& value) {
    char bytes[sizeof value];
    if (!receive_(bytes, sizeof value)) {
        return false;
    }
    std::memcpy(&value, bytes, sizeof value);
    return true;
}

bool Reader::takeText(std::string& text) {
    std::uint64_t size = 0;
    // A size no string could hold is refused here, as assign would throw on it.
    if (!take(size) || size > text.max_size()) {
        return false;
    }
    text.assign(static_cast<std::size_t>(size), '\0');
    return receive_(text.data(), text.size());
}

std::optional<Reader::HandOver> Reader::handOver() {
    HandOver given;
    std::uint32_t count = 0;
    if (!take(given.firstSource) || !take(count)) {
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t standardInput = 0;
        std::string name;
        std::string text;
        if (!take(standardInput) || !takeText(name) || !takeText(text)) {
            return std::nullopt;
        }
        // A standard input source's text is read off the stream like the others, so that the next
        // source starts at the right byte, and then dropped.
        given.sources.push_back(standardInput != 0
                                    ? Source{{}, true, std::move(name), {}}
                                    : sourceFromText(std::move(name), std::move(text)));
    }
    return given;
}

namespace {

std::string textsFrame(unsigned char first, std::initializer_list<const std::string*> texts,
                       std::uint32_t limit) {
    std::string frame(1, static_cast<char>(first));
    for (const std::string* text : texts) {
        // Cut to the limit because a TextsReader gives up the whole frame when a size exceeds its
        // own limit. An empty text still writes its size, which keeps the texts after it in their
        // places.
        const std::string_view cut = std::string_view(*text).substr(0, limit);
        put(frame, static_cast<std::uint32_t>(cut.size()));
        frame += cut;
    }
    return frame;
}

} // namespace

std::string endText(const Verdict& verdict) {
    return textsFrame(endTextByte, {&verdict.where, &verdict.message}, endTextLimit);
}

std::string replayText(const Verdict& verdict) {
    return textsFrame(replayByte, {&verdict.replay, &verdict.shrunk, &verdict.way}, replayLimit);
}

std::string statisticsText(const RuleStatistics& statistics) {
    std::string counts;
    RuleStatistics::eachCount(statistics, [&counts](std::int64_t n) {
        counts += (counts.empty() ? "" : " ") + std::to_string(n);
    });
    return textsFrame(statisticsByte, {&counts}, endTextLimit);
}

// Reads back the counts that statisticsText joined with single spaces, relying on eachCount
// visiting them in the same order. With three counts, "3 0 12" is read; "3 0" fails at the third,
// and "3 0 12 7" leaves text over, so both give nullopt.
std::optional<RuleStatistics> StatisticsReader::statistics() const {
    if (!whole()) {
        return std::nullopt;
    }
    const std::string& text = texts().front();
    RuleStatistics statistics;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    bool read = true;
    RuleStatistics::eachCount(statistics, [&](std::int64_t& n) {
        if (read && at != text.data()) {
            read = at < end && *at++ == ' ';
        }
        const auto [next, ec] = std::from_chars(at, end, n);
        read = read && ec == std::errc{};
        at = next;
    });
    if (!read || at != end) {
        return std::nullopt;
    }
    return statistics;
}

// Fed the bytes after the one that names the frame; true means that more are needed. It alternates
// between gathering a size and gathering that many bytes of text. False comes with the last byte
// of the last text, and also for a byte it does not take, once whole or broken.
bool TextsReader::wants(unsigned char byte) {
    if (whole() || broken_) {
        return false;
    }
    if (reading_) {
        texts_[read_].push_back(static_cast<char>(byte));
    } else {
        size_.push_back(static_cast<char>(byte));
        if (size_.size() < sizeof left_) {
            return true;
        }
        std::memcpy(&left_, size_.data(), sizeof left_);
        size_.clear();
        if (left_ > limit_) {
            broken_ = true;
            return false;
        }
        reading_ = true;
        if (left_ > 0) {
            return true;
        }
    }
    // An empty text gets here straight from its size, with left_ at 0, and is finished without
    // waiting for a byte. For a text of 2 bytes, the first leaves 1 and asks on, the second leaves
    // 0 and finishes it.
    if (left_ > 0 && --left_ > 0) {
        return true;
    }
    reading_ = false;
    ++read_;
    return !whole();
}

std::size_t putFrames(unsigned char* out, std::string_view module, const std::uint64_t* offsets,
                      std::uint32_t count, std::uint64_t moreInModule, std::uint64_t outside) {
    if (count > framesLimit) {
        // Offsets beyond the limit are dropped but still counted, so the total stays right.
        moreInModule += count - framesLimit;
        count = framesLimit;
    }
    if (module.size() > framesModuleLimit) {
        // FramesReader refuses a longer name along with its whole frame, so the name is given up
        // to save the offsets.
        module = {};
    }
    std::size_t at = 0;
    const auto putBytes = [&](const void* bytes, std::size_t size) {
        if (size == 0) {
            return; // an empty name or no offsets may come with no bytes at all
        }
        std::memcpy(out + at, bytes, size);
        at += size;
    };
    const auto moduleSize = static_cast<std::uint32_t>(module.size());
    // Counts what follows the kind byte and the size itself. A 4-byte name with 2 offsets gives 8
    // + 8 + 4 + 4 + 4 + 16 = 44, and 49 bytes are written in all.
    const auto size = static_cast<std::uint32_t>(8 + 8 + 4 + moduleSize + 4 + count * 8);
    out[at++] = framesByte;
    putBytes(&size, sizeof size);
    putBytes(&moreInModule, sizeof moreInModule);
    putBytes(&outside, sizeof outside);
    putBytes(&moduleSize, sizeof moduleSize);
    putBytes(module.data(), module.size());
    putBytes(&count, sizeof count);
    putBytes(offsets, std::size_t{count} * 8);
    return at;
}

bool FramesReader::wants(unsigned char byte) {
    if (done_) {
        return false;
    }
    bytes_.push_back(static_cast<char>(byte));
    if (bytes_.size() < 4) {
        return true;
    }
    std::uint32_t size = 0;
    std::memcpy(&size, bytes_.data(), sizeof size);
    // Checked as soon as the size is known, so a wrong size cannot make bytes_ grow without bound.
    // The 5 is the kind byte and the size field.
    if (size > framesFrameLimit - 5) {
        done_ = true; // no frame is so large: what follows is not one
        return false;
    }
    if (bytes_.size() < 4 + std::size_t{size}) {
        return true;
    }
    done_ = true;
    // What it holds must add up to its size exactly.
    std::string_view rest = std::string_view(bytes_).substr(4);
    const auto take = [&rest](auto& value) {
        if (rest.size() < sizeof value) {
            return false;
        }
        std::memcpy(&value, rest.data(), sizeof value);
        rest.remove_prefix(sizeof value);
        return true;
    };
    RawFrames frames;
    std::uint32_t moduleSize = 0;
    std::uint32_t count = 0;
    if (!take(frames.moreInModule) || !take(frames.outside) || !take(moduleSize) ||
        moduleSize > framesModuleLimit || rest.size() < moduleSize) {
        return false;
    }
    frames.module = std::string(rest.substr(0, moduleSize));
    rest.remove_prefix(moduleSize);
    if (!take(count) || count > framesLimit || rest.size() != std::size_t{count} * 8) {
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t offset = 0;
        // Cannot fail: the rest was just found to be exactly count offsets long.
        take(offset);
        frames.offsets.push_back(offset);
    }
    frames_ = std::move(frames);
    return false;
}

// A line cut short gives nullopt, as does an unknown kind, but an end cut short still counts as an
// end, with the kinds that arrived.
std::optional<std::variant<Reader::Line, Reader::End>> Reader::next() {
    char kind = 0;
    if (!receive_(&kind, 1)) {
        return std::nullopt;
    }
    if (kind == lineKind) {
        Line given;
        if (!take(given.number) || !takeText(given.text)) {
            return std::nullopt;
        }
        return given;
    }
    if (kind != endKind) {
        return std::nullopt;
    }
    End given;
    std::uint32_t count = 0;
    if (!take(count)) {
        return given;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t byte = 0;
        if (!take(byte)) {
            break;
        }
        if (byte < kindCount) {
            given.kinds.push_back(static_cast<Verdict::Kind>(byte));
        }
    }
    return given;
}

} // namespace orbflick::host::wire
