#include "language/safe_text.h"

namespace orbflick::host {

std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char c = byte(i + k);
        // Only the second byte has a narrower range; the rest are plain continuation bytes.
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

namespace {

// The code point of a valid sequence of `length` bytes at text[i].
char32_t codePoint(std::string_view text, std::size_t i, std::size_t length) {
    static constexpr unsigned char leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = static_cast<unsigned char>(text[i]) & leadBits[length];
    for (std::size_t k = 1; k < length; ++k) {
        code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    return code;
}

// Valid, but they hide text, join it unseen or turn the order of what follows around: the
// format characters of these blocks, the separators, and the tags.
bool invisible(char32_t code) {
    return code == 0x00AD || code == 0x061C || (code >= 0x200B && code <= 0x200F) ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x2064) ||
           (code >= 0x2066 && code <= 0x206F) || code == 0xFEFF ||
           (code >= 0xFFF9 && code <= 0xFFFB) || code == 0xE0001 ||
           (code >= 0xE0020 && code <= 0xE007F);
}

std::string shellQuoted(const std::string& word) {
    const bool plain = !word.empty() &&
                       word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789-_./=:+,@%") == std::string::npos;
    if (plain) {
        return word;
    }
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace

std::string safeText(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // The C1 controls U+0080 to U+009F are valid UTF-8 but act as escapes on some
            // terminals, so they are shown byte by byte like the rest.
            const std::size_t n = utf8Length(text, i);
            const bool c1 = c == 0xC2 && n == 2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
            if (n != 0 && !c1) {
                const char32_t code = codePoint(text, i, n);
                if (invisible(code)) {
                    // Four digits, or eight past the first plane, as C++ writes them.
                    const bool wide = code > 0xFFFF;
                    out += wide ? "\\U" : "\\u";
                    for (int shift = wide ? 28 : 12; shift >= 0; shift -= 4) {
                        out += hex[(code >> shift) & 0xF];
                    }
                } else {
                    out.append(text.substr(i, n));
                }
                i += n;
                continue;
            }
        }
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
        ++i;
    }
    return out;
}

std::string quotedText(std::string_view text) {
    if (text.size() <= quotedLimit) {
        return '"' + safeText(text) + '"';
    }
    // Back to the start of a valid character that the limit would cut; invalid bytes are
    // shown one by one anyway.
    std::size_t cut = quotedLimit;
    for (std::size_t back = 1; back <= 3; ++back) {
        if (utf8Length(text, cut - back) > back) {
            cut -= back;
            break;
        }
    }
    return '"' + safeText(text.substr(0, cut)) + "...\" (" + std::to_string(text.size()) +
           " bytes)";
}

std::string commandText(const std::vector<std::string>& arguments) {
    std::string command = "orbflick-host";
    for (const std::string& argument : arguments) {
        command.append(" ").append(shellQuoted(argument));
    }
    return safeText(command);
}

} // namespace orbflick::host
