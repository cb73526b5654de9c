#include "loader/module_file.h"

#include "loader/module_image.h"
#include "loader/module_note.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace orbflick::host {

namespace {

#if defined(_WIN32)
std::string lastError() {
    char* text = nullptr;
    const DWORD code = GetLastError();
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = text != nullptr ? text : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    // Some texts hold a place for the file's name ("%1 is not a valid Win32 application"); the
    // message names it already.
    for (std::size_t at = message.find("%1"); at != std::string::npos; at = message.find("%1")) {
        message.replace(at, 2, "the file");
    }
    return message;
}
#else
// dlerror begins with the path it was given, which the message names already; what follows
// is the reason, kept whole (a library the module needs is named there).
std::string withoutPath(std::string_view reason, const std::string& path) {
    const std::string lead = path + ": ";
    if (reason.starts_with(lead) && reason.size() > lead.size()) {
        reason.remove_prefix(lead.size());
    }
    return std::string(reason);
}

struct SegmentSearch {
    ElfW(Addr) base;
    const char* name;
    ImageRanges* ranges;
};

int collectSegments(dl_phdr_info* info, std::size_t /*size*/, void* data) {
    auto* search = static_cast<SegmentSearch*>(data);
    if (info->dlpi_addr != search->base || info->dlpi_name == nullptr ||
        std::strcmp(info->dlpi_name, search->name) != 0) {
        return 0;
    }
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_R) != 0) {
            search->ranges->add(reinterpret_cast<const void*>(info->dlpi_addr + ph.p_vaddr),
                                ph.p_memsz);
        }
    }
    return 1;
}
#endif

} // namespace

namespace {

// The loader searches its own folders for a bare name, and takes "" for the program itself:
// a module is always a file, found from the current folder when no folder is named.
std::string asFile(const std::string& path) {
#if defined(_WIN32)
    // LoadLibrary searches for any relative path, `.\\` included: only a full one is a file.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().make_preferred().string();
#else
    return path.find('/') == std::string::npos ? "./" + path : path;
#endif
}

// The loader maps what a file's headers describe without a look at its size: a file cut short
// is refused here, before it is mapped past its end, and so is what is not a file. What is not
// there at all the loader names.
void checkImage(const std::string& path, const std::string& file) {
    if (const std::string wrong = notARegularFile(file); !wrong.empty()) {
        throw ModuleFile::Error("cannot load module " + path + ": " + wrong);
    }
    std::error_code ec;
    const std::filesystem::path where(file);
    if (!std::filesystem::is_regular_file(where, ec)) {
        return;
    }
    const std::uintmax_t size = std::filesystem::file_size(where, ec);
    std::ifstream in(where, std::ios::binary);
    if (ec || !in) {
        return;
    }
    // The check reads a field at a time, nearly all of them in the headers at the start: a
    // block read once serves them, where each seek would read the stream's buffer again.
    std::array<unsigned char, 4096> block{};
    std::uint64_t blockAt = 0;
    std::size_t blockSize = 0;
    const auto read = [&](std::uint64_t offset, std::size_t count, unsigned char* out) {
        const auto from = [&in](std::uint64_t at, std::size_t n, unsigned char* into) {
            in.clear();
            in.seekg(static_cast<std::streamoff>(at));
            in.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(n));
            return static_cast<std::size_t>(in.gcount());
        };
        if (count > block.size()) {
            return from(offset, count, out) == count;
        }
        if (offset < blockAt || offset - blockAt + count > blockSize) {
            blockAt = offset;
            blockSize = from(
                offset,
                std::min<std::uint64_t>(block.size(), size - std::min<std::uint64_t>(offset, size)),
                block.data());
            if (count > blockSize) {
                return false;
            }
        }
        std::memcpy(out, block.data() + (offset - blockAt), count);
        return true;
    };
    const std::string wrong = moduleImageFault(size, read);
    if (!wrong.empty()) {
        throw ModuleFile::Error("cannot load module " + path + ": " + wrong);
    }
}

} // namespace

std::string notARegularFile(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)
               ? "it is not a regular file"
               : "";
}

ModuleFile::ModuleFile(const std::string& path) : path_(path) {
    if (path.empty()) {
        throw Error("cannot load module \"\": no file is named");
    }
    const std::string file = asFile(path);
    checkImage(path, file);
    noteModuleFile(file);
#if defined(_WIN32)
    handle_ = LoadLibraryA(file.c_str());
    if (handle_ == nullptr) {
        throw Error("cannot load module " + path + ": " + lastError());
    }
    const auto* base = static_cast<const char*>(handle_);
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, base, sizeof dos);
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, base + dos.e_lfanew, sizeof nt);
    image_.add(base, nt.OptionalHeader.SizeOfImage);
#else
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        throw Error("cannot load module " + path + ": " +
                    withoutPath(reason != nullptr ? reason : "unknown", file));
    }
    link_map* map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
        SegmentSearch search{map->l_addr, map->l_name, &image_};
        dl_iterate_phdr(&collectSegments, &search);
    }
#endif
}

ModuleFile::~ModuleFile() {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

void* ModuleFile::symbol(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

void ImageRanges::add(const void* first, std::size_t size) {
    const auto at = reinterpret_cast<std::uintptr_t>(first);
    ranges_.emplace_back(at, at + size);
}

std::optional<std::uintptr_t> ImageRanges::rangeEndAt(std::uintptr_t address) const {
    for (const auto& [first, end] : ranges_) {
        if (address >= first && address < end) {
            return end;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> ImageRanges::text(const void* address) const {
    const auto* text = static_cast<const char*>(address);
    const std::optional<std::uintptr_t> end = rangeEndAt(reinterpret_cast<std::uintptr_t>(text));
    if (!end) {
        return std::nullopt;
    }
    const void* nul = std::memchr(text, '\0', *end - reinterpret_cast<std::uintptr_t>(text));
    if (nul == nullptr) {
        return std::nullopt;
    }
    return std::string_view(text, static_cast<const char*>(nul) - text);
}

bool ImageRanges::contains(const void* address, std::size_t size) const {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const std::optional<std::uintptr_t> end = rangeEndAt(at);
    return end && size <= *end - at;
}

} // namespace orbflick::host
