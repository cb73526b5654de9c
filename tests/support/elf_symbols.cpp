#include "elf_symbols.h"

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <link.h>
#include <vector>

void* findLocalSymbol(void* moduleHandle, const std::string& modulePath, const std::string& name) {
    link_map* map = nullptr;
    if (dlinfo(moduleHandle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        return nullptr;
    }
    std::ifstream in(modulePath, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
    if (file.size() < sizeof(Elf64_Ehdr)) {
        return nullptr;
    }
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    const auto section = [&](std::size_t index) {
        Elf64_Shdr s;
        std::memcpy(&s, file.data() + header.e_shoff + index * sizeof(Elf64_Shdr), sizeof s);
        return s;
    };
    if (header.e_shoff + std::size_t{header.e_shnum} * sizeof(Elf64_Shdr) > file.size()) {
        return nullptr;
    }
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symtab = section(i);
        if (symtab.sh_type != SHT_SYMTAB) {
            continue;
        }
        const Elf64_Shdr strtab = section(symtab.sh_link);
        for (std::size_t off = 0; off + sizeof(Elf64_Sym) <= symtab.sh_size;
             off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + symtab.sh_offset + off, sizeof sym);
            if (sym.st_name < strtab.sh_size &&
                name == file.data() + strtab.sh_offset + sym.st_name) {
                return reinterpret_cast<void*>(map->l_addr + sym.st_value);
            }
        }
    }
    return nullptr;
}
