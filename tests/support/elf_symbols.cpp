/*
 * Finds the run-time address of a symbol by way of the ELF file its module was loaded from.
 * findLocalSymbol asks the dynamic linker where the module sits, and symbolValue scans the file's
 * section headers for the symbol's value. The two are added afresh on each call, while the values
 * are kept by path and name for the life of the process.
 */
#include "elf_symbols.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <link.h>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The symbol's value in the file, or nullopt.
std::optional<Elf64_Addr> symbolValue(const std::string& modulePath, const std::string& name) {
    std::ifstream in(modulePath, std::ios::binary | std::ios::ate);
    // A file that cannot be opened reports -1, which becomes size 0; the read below then fails and
    // gives nullopt.
    std::vector<char> file(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    if (!in.read(file.data(), static_cast<std::streamsize>(file.size())) ||
        file.size() < sizeof(Elf64_Ehdr)) {
        return std::nullopt;
    }
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    if (header.e_shoff + std::size_t{header.e_shnum} * sizeof(Elf64_Shdr) > file.size()) {
        return std::nullopt;
    }
    const auto section = [&](std::size_t index) {
        Elf64_Shdr s;
        std::memcpy(&s, file.data() + header.e_shoff + index * sizeof(Elf64_Shdr), sizeof s);
        return s;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symtab = section(i);
        if (symtab.sh_type != SHT_SYMTAB) {
            continue;
        }
        // In a symbol table section, sh_link is the index of the string table that holds its
        // names.
        const Elf64_Shdr strtab = section(symtab.sh_link);
        for (std::size_t off = 0; off + sizeof(Elf64_Sym) <= symtab.sh_size;
             off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + symtab.sh_offset + off, sizeof sym);
            if (sym.st_name < strtab.sh_size &&
                name == file.data() + strtab.sh_offset + sym.st_name) {
                return sym.st_value;
            }
        }
    }
    return std::nullopt;
}

} // namespace

void* findLocalSymbol(void* moduleHandle, const std::string& modulePath, const std::string& name) {
    link_map* map = nullptr;
    if (dlinfo(moduleHandle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        return nullptr;
    }
    // The file is read once; load cycles only need the new load address.
    static std::map<std::pair<std::string, std::string>, std::optional<Elf64_Addr>> values;
    auto [it, fresh] = values.try_emplace({modulePath, name});
    if (fresh) {
        // A name that was not found is stored as nullopt too, so it is not searched for again.
        it->second = symbolValue(modulePath, name);
    }
    // With a load address of 0x7000 and a value of 0x40 the result is 0x7040.
    return it->second ? reinterpret_cast<void*>(map->l_addr + *it->second) : nullptr;
}
