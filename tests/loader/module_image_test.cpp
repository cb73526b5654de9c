// The module file's headers checked against the file, on ELF and PE images laid out by hand.
#include "loader/module_image.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace orbflick::host;

namespace {

using Bytes = std::vector<unsigned char>;

void put(Bytes& bytes, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes.at(at + i) = static_cast<unsigned char>(value >> (8 * i));
    }
}

// Runs check on the first size bytes of image; a read outside them fails the test.
std::string checked(const Bytes& image, std::size_t size,
                    std::string (*check)(std::uint64_t, const ReadBytes&)) {
    return check(size, [&](std::uint64_t offset, std::size_t count, unsigned char* out) {
        if (offset > size || count > size - offset) {
            ADD_FAILURE() << "read of " << count << " bytes at " << offset << " past " << size;
            return false;
        }
        std::memcpy(out, image.data() + offset, count);
        return true;
    });
}

std::string cutShort(std::size_t have, std::size_t need) {
    return "the file is cut short (" + std::to_string(have) + " of " + std::to_string(need) +
           " bytes)";
}

// A shared object as the linker lays one out: the ELF header, two program headers (a PT_LOAD
// of the first 0x200 bytes and a PT_GNU_STACK of none), data, and the section headers last.
struct ElfImage {
    static constexpr std::size_t load = 0x200;
    static constexpr std::size_t sections = 3;
    static constexpr std::size_t size = load + sections * sizeof(Elf64_Shdr);
    Bytes bytes = Bytes(size, 0);

    ElfImage() {
        Elf64_Ehdr h{};
        std::memcpy(h.e_ident, ELFMAG, SELFMAG);
        h.e_ident[EI_CLASS] = ELFCLASS64;
        h.e_ident[EI_DATA] = ELFDATA2LSB;
        h.e_type = ET_DYN;
        h.e_machine = EM_X86_64;
        h.e_phoff = sizeof h;
        h.e_shoff = load;
        h.e_phentsize = sizeof(Elf64_Phdr);
        h.e_phnum = 2;
        h.e_shentsize = sizeof(Elf64_Shdr);
        h.e_shnum = sections;
        header() = h;
        Elf64_Phdr text{};
        text.p_type = PT_LOAD;
        text.p_filesz = load;
        program(0) = text;
        Elf64_Phdr stack{};
        stack.p_type = PT_GNU_STACK;
        stack.p_offset = 0xfffffff0; // not mapped, so not looked at
        program(1) = stack;
    }
    Elf64_Ehdr& header() { return *reinterpret_cast<Elf64_Ehdr*>(bytes.data()); }
    Elf64_Phdr& program(std::size_t i) {
        return reinterpret_cast<Elf64_Phdr*>(bytes.data() + sizeof(Elf64_Ehdr))[i];
    }
    std::string fault() const { return fault(bytes.size()); }
    std::string fault(std::size_t size) const { return checked(bytes, size, &elfImageFault); }
};

TEST(ElfImage, AWholeImagePasses) {
    EXPECT_EQ(ElfImage().fault(), "");
}

// Cut at every length: up to the ELF header only that header is known; past it, the section
// headers at the end make the whole file's size.
TEST(ElfImage, EveryCutIsCutShort) {
    const ElfImage image;
    for (std::size_t size = 0; size < ElfImage::size; ++size) {
        const std::size_t need = size < sizeof(Elf64_Ehdr) ? sizeof(Elf64_Ehdr) : ElfImage::size;
        EXPECT_EQ(image.fault(size), cutShort(size, need)) << "cut at " << size;
    }
}

TEST(ElfImage, EachDescribedEndCounts) {
    ElfImage segment;
    segment.program(0).p_offset = 0x10;
    segment.program(0).p_filesz = ElfImage::size;
    EXPECT_EQ(segment.fault(), cutShort(ElfImage::size, ElfImage::size + 0x10));
    ElfImage table;
    table.header().e_shoff = ElfImage::load + 1;
    EXPECT_EQ(table.fault(), cutShort(ElfImage::size, ElfImage::size + 1));
    ElfImage programs;
    programs.header().e_phoff = ElfImage::size - sizeof(Elf64_Phdr);
    EXPECT_EQ(programs.fault(), cutShort(ElfImage::size, ElfImage::size + sizeof(Elf64_Phdr)));
}

TEST(ElfImage, WhatIsNotAnX86SharedObjectIsNamed) {
    const std::string notElf = "it is not an ELF file";
    const std::string wrongKind = "it is not a 64-bit x86 ELF shared object";
    const std::string entries = "its ELF header gives table entries of the wrong size";
    const struct {
        const char* what;
        void (*spoil)(ElfImage&);
        const std::string& expected;
    } cases[] = {
        {"magic", [](ElfImage& i) { i.bytes[3] = 'G'; }, notElf},
        {"class", [](ElfImage& i) { i.header().e_ident[EI_CLASS] = ELFCLASS32; }, wrongKind},
        {"byte order", [](ElfImage& i) { i.header().e_ident[EI_DATA] = ELFDATA2MSB; }, wrongKind},
        {"type", [](ElfImage& i) { i.header().e_type = ET_EXEC; }, wrongKind},
        {"machine", [](ElfImage& i) { i.header().e_machine = EM_386; }, wrongKind},
        {"program entry", [](ElfImage& i) { i.header().e_phentsize = 32; }, entries},
        {"section entry", [](ElfImage& i) { i.header().e_shentsize = 40; }, entries},
    };
    for (const auto& c : cases) {
        ElfImage image;
        c.spoil(image);
        EXPECT_EQ(image.fault(), c.expected) << c.what;
    }
    // Fewer bytes than the magic, and not its start.
    EXPECT_EQ(checked(Bytes{'M', 'Z'}, 2, &elfImageFault), notElf);
}

TEST(ElfImage, AnEndPastAnyFileAndAFailedReadAreRefused) {
    ElfImage image;
    image.program(0).p_offset = std::numeric_limits<std::uint64_t>::max() - 8;
    EXPECT_EQ(image.fault(), "its headers describe bytes past the end of any file");
    const ReadBytes failing = [](std::uint64_t, std::size_t, unsigned char*) { return false; };
    EXPECT_EQ(elfImageFault(ElfImage::size, failing), "it cannot be read");
}

// A DLL as the linker lays one out: the DOS header, the NT headers at 0x40, two sections of
// raw data and one with none (.bss), and the COFF symbols with their string table last.
struct PeImage {
    static constexpr std::size_t nt = 0x40;
    static constexpr std::size_t fileHeader = nt + 4;
    static constexpr std::size_t optional = fileHeader + 20;
    static constexpr std::size_t optionalSize = 0xf0;
    static constexpr std::size_t sectionTable = optional + optionalSize; // 0x148
    static constexpr std::size_t sectionCount = 3;
    static constexpr std::size_t sectionsEnd = sectionTable + sectionCount * 40; // 0x1c0
    static constexpr std::size_t symbols = 0x600;
    static constexpr std::size_t strings = symbols + 2 * 18;
    static constexpr std::size_t size = strings + 10;
    Bytes bytes = Bytes(size, 0);

    PeImage() {
        bytes[0] = 'M';
        bytes[1] = 'Z';
        put(bytes, 0x3c, nt, 4);
        std::memcpy(bytes.data() + nt, "PE\0\0", 4);
        put(bytes, fileHeader, 0x8664, 2);
        put(bytes, fileHeader + 2, sectionCount, 2);
        put(bytes, fileHeader + 8, symbols, 4);
        put(bytes, fileHeader + 12, 2, 4);
        put(bytes, fileHeader + 16, optionalSize, 2);
        put(bytes, fileHeader + 18, 0x2022, 2); // a DLL, executable, large-address aware
        put(bytes, optional, 0x20b, 2);
        section(0, 0x200, 0x200);
        section(1, 0x400, 0x200);
        section(2, 0xfffffff0, 0); // .bss: a pointer but no raw data
        put(bytes, strings, 10, 4);
    }
    void section(std::size_t i, std::uint64_t pointer, std::uint64_t size) {
        put(bytes, sectionTable + i * 40 + 16, size, 4);
        put(bytes, sectionTable + i * 40 + 20, pointer, 4);
    }
    std::string fault() const { return fault(bytes.size()); }
    std::string fault(std::size_t size) const { return checked(bytes, size, &peImageFault); }
};

TEST(PeImage, AWholeImagePasses) {
    EXPECT_EQ(PeImage().fault(), "");
}

// Cut at every length: each header known so far tells how far the file must go.
TEST(PeImage, EveryCutIsCutShort) {
    const struct {
        std::size_t below;
        std::size_t need;
    } known[] = {
        {0x40, 0x40},                                   // the DOS header
        {PeImage::optional, PeImage::optional},         // the signature and file header
        {PeImage::sectionTable, PeImage::sectionTable}, // the optional header
        {PeImage::sectionsEnd, PeImage::sectionsEnd},   // the section table
        {PeImage::strings + 4, PeImage::strings + 4},   // raw data to 0x600, symbols, table size
        {PeImage::size, PeImage::size},                 // the string table
    };
    const PeImage image;
    std::size_t part = 0;
    for (std::size_t size = 0; size < PeImage::size; ++size) {
        while (size >= known[part].below) {
            ++part;
        }
        EXPECT_EQ(image.fault(size), cutShort(size, known[part].need)) << "cut at " << size;
    }
}

TEST(PeImage, EachDescribedEndCounts) {
    PeImage raw;
    raw.section(1, 0x400, 0x2000);
    EXPECT_EQ(raw.fault(), cutShort(PeImage::size, 0x2400));
    PeImage strings;
    put(strings.bytes, PeImage::strings, 11, 4);
    EXPECT_EQ(strings.fault(), cutShort(PeImage::size, PeImage::size + 1));
    PeImage sections;
    put(sections.bytes, PeImage::fileHeader + 2, 100, 2);
    EXPECT_EQ(sections.fault(), cutShort(PeImage::size, PeImage::sectionTable + 100 * 40));
    PeImage noSymbols;
    put(noSymbols.bytes, PeImage::fileHeader + 8, 0, 4);
    EXPECT_EQ(noSymbols.fault(PeImage::symbols), "");
}

TEST(PeImage, WhatIsNotA64BitDllIsNamed) {
    const std::string notPe = "it is not a PE file";
    const std::string wrongKind = "it is not a 64-bit x86 PE DLL";
    const struct {
        const char* what;
        std::size_t at;
        std::uint64_t value;
        std::size_t width;
        const std::string& expected;
    } cases[] = {
        {"DOS magic", 1, 'X', 1, notPe},
        {"NT signature", PeImage::nt + 2, 'X', 1, notPe},
        {"machine", PeImage::fileHeader, 0x14c, 2, wrongKind},
        {"not a DLL", PeImage::fileHeader + 18, 0x0022, 2, wrongKind},
        {"PE32", PeImage::optional, 0x10b, 2, wrongKind},
        {"no optional header", PeImage::fileHeader + 16, 0, 2, wrongKind},
    };
    for (const auto& c : cases) {
        PeImage image;
        put(image.bytes, c.at, c.value, c.width);
        EXPECT_EQ(image.fault(), c.expected) << c.what;
    }
    EXPECT_EQ(checked(Bytes{0x7f, 'E'}, 2, &peImageFault), notPe);
    // The NT headers placed past the end are the first thing known to be missing.
    PeImage far;
    put(far.bytes, 0x3c, 0x10000, 4);
    EXPECT_EQ(far.fault(), cutShort(PeImage::size, 0x10000 + 24));
}

} // namespace
