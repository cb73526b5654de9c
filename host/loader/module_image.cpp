#include "loader/module_image.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

namespace orbflick::host {

namespace {

// Ends the check with its reason.
struct Refused {
    std::string reason;
};

// The file as its headers describe it: what they need of it so far, and reads of the parts
// already known to lie inside it.
class Headers {
public:
    Headers(std::uint64_t size, const ReadBytes& read) : size_(size), read_(read) {}

    // Notes that the headers describe count bytes from first.
    void describe(std::uint64_t first, std::uint64_t count) {
        if (count > std::numeric_limits<std::uint64_t>::max() - first) {
            throw Refused{"its headers describe bytes past the end of any file"};
        }
        needed_ = std::max(needed_, first + count);
    }
    // As describe, for bytes the check goes on to read: they must be there now.
    void require(std::uint64_t first, std::uint64_t count) {
        describe(first, count);
        if (first + count > size_) {
            throw Refused{cutShort()};
        }
    }
    // The file starts with magic and holds a header of headerSize bytes. A file shorter than
    // the magic is taken as cut short when the bytes it has are the magic's.
    void expect(std::string_view magic, std::uint64_t headerSize, const char* otherwise) {
        const auto present = static_cast<std::size_t>(std::min<std::uint64_t>(size_, magic.size()));
        if (bytes(0, present) != magic.substr(0, present)) {
            throw Refused{otherwise};
        }
        require(0, headerSize);
    }
    [[nodiscard]] std::string bytes(std::uint64_t at, std::size_t count) const {
        std::vector<unsigned char> out(count);
        if (count > 0 && !read_(at, count, out.data())) {
            throw Refused{"it cannot be read"};
        }
        return {out.begin(), out.end()};
    }
    // The little-endian number of width bytes at.
    [[nodiscard]] std::uint64_t number(std::uint64_t at, std::size_t width) const {
        const std::string raw = bytes(at, width);
        std::uint64_t value = 0;
        for (std::size_t i = width; i-- > 0;) {
            value = value << 8 | static_cast<unsigned char>(raw[i]);
        }
        return value;
    }
    [[nodiscard]] std::string cutShort() const {
        return "the file is cut short (" + std::to_string(size_) + " of " +
               std::to_string(needed_) + " bytes)";
    }
    // The reason when something described lies past the end; empty when all is inside.
    [[nodiscard]] std::string verdict() const { return needed_ > size_ ? cutShort() : ""; }

private:
    std::uint64_t size_;
    const ReadBytes& read_;
    std::uint64_t needed_ = 0;
};

// ELF64 little-endian, from the layout of Elf64_Ehdr and Elf64_Phdr.
constexpr std::uint64_t elfHeaderSize = 64;
constexpr std::uint64_t elfProgramHeaderSize = 56;
constexpr std::uint64_t elfSectionHeaderSize = 64;
constexpr std::uint64_t elfLoad = 1; // PT_LOAD

void checkElf(Headers& h) {
    h.expect("\x7f"
             "ELF",
             elfHeaderSize, "it is not an ELF file");
    constexpr std::uint64_t classElf64 = 2, littleEndian = 1, sharedObject = 3, x86_64 = 62;
    if (h.number(4, 1) != classElf64 || h.number(5, 1) != littleEndian ||
        h.number(16, 2) != sharedObject || h.number(18, 2) != x86_64) {
        throw Refused{"it is not a 64-bit x86 ELF shared object"};
    }
    const std::uint64_t programHeaders = h.number(32, 8);
    const std::uint64_t sectionHeaders = h.number(40, 8);
    const std::uint64_t programCount = h.number(56, 2);
    const std::uint64_t sectionCount = h.number(60, 2);
    if ((programCount > 0 && h.number(54, 2) != elfProgramHeaderSize) ||
        (sectionCount > 0 && h.number(58, 2) != elfSectionHeaderSize)) {
        throw Refused{"its ELF header gives table entries of the wrong size"};
    }
    h.describe(sectionHeaders, sectionCount * elfSectionHeaderSize);
    h.require(programHeaders, programCount * elfProgramHeaderSize);
    for (std::uint64_t i = 0; i < programCount; ++i) {
        const std::uint64_t at = programHeaders + i * elfProgramHeaderSize;
        if (h.number(at, 4) == elfLoad) {
            h.describe(h.number(at + 8, 8), h.number(at + 32, 8)); // p_offset, p_filesz
        }
    }
}

// PE32+, from the layouts of the DOS header, the COFF file header and the section header.
constexpr std::uint64_t dosHeaderSize = 64;
constexpr std::uint64_t signatureAndFileHeader = 4 + 20;
constexpr std::uint64_t sectionHeaderSize = 40;
constexpr std::uint64_t coffSymbolSize = 18;

// The COFF symbol table and the string table after it, which the linker may leave at the end.
void describeSymbols(Headers& h, std::uint64_t fileHeader) {
    const std::uint64_t symbols = h.number(fileHeader + 8, 4);
    const std::uint64_t count = h.number(fileHeader + 12, 4);
    if (symbols == 0 || count == 0) {
        return;
    }
    const std::uint64_t strings = symbols + count * coffSymbolSize;
    h.require(strings, 4); // the string table's size, itself included
    h.describe(strings, h.number(strings, 4));
}

void checkPe(Headers& h) {
    constexpr const char* notPe = "it is not a PE file";
    h.expect("MZ", dosHeaderSize, notPe);
    const std::uint64_t nt = h.number(0x3c, 4); // e_lfanew
    h.require(nt, signatureAndFileHeader);
    if (h.bytes(nt, 4) != std::string_view("PE\0\0", 4)) {
        throw Refused{notPe};
    }
    const std::uint64_t fileHeader = nt + 4;
    const std::uint64_t sectionCount = h.number(fileHeader + 2, 2);
    const std::uint64_t optionalSize = h.number(fileHeader + 16, 2);
    constexpr std::uint64_t amd64 = 0x8664, dll = 0x2000, pe32Plus = 0x20b;
    const bool dllFor64 = h.number(fileHeader, 2) == amd64 &&
                          (h.number(fileHeader + 18, 2) & dll) != 0 && optionalSize >= 2;
    const std::uint64_t optional = fileHeader + 20;
    if (dllFor64) {
        h.require(optional, optionalSize);
    }
    if (!dllFor64 || h.number(optional, 2) != pe32Plus) {
        throw Refused{"it is not a 64-bit x86 PE DLL"};
    }
    const std::uint64_t sections = optional + optionalSize;
    h.require(sections, sectionCount * sectionHeaderSize);
    for (std::uint64_t i = 0; i < sectionCount; ++i) {
        const std::uint64_t at = sections + i * sectionHeaderSize;
        // SizeOfRawData, PointerToRawData; a section of no raw data (.bss) has no place.
        if (const std::uint64_t size = h.number(at + 16, 4); size > 0) {
            h.describe(h.number(at + 20, 4), size);
        }
    }
    describeSymbols(h, fileHeader);
}

std::string fault(std::uint64_t fileSize, const ReadBytes& read, void (*check)(Headers&)) {
    Headers headers(fileSize, read);
    try {
        check(headers);
    } catch (const Refused& refused) {
        return refused.reason;
    }
    return headers.verdict();
}

} // namespace

std::string elfImageFault(std::uint64_t fileSize, const ReadBytes& read) {
    return fault(fileSize, read, &checkElf);
}

std::string peImageFault(std::uint64_t fileSize, const ReadBytes& read) {
    return fault(fileSize, read, &checkPe);
}

std::string moduleImageFault(std::uint64_t fileSize, const ReadBytes& read) {
#if defined(_WIN32)
    return peImageFault(fileSize, read);
#else
    return elfImageFault(fileSize, read);
#endif
}

} // namespace orbflick::host
