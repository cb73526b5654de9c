#include "supervise/frame_names.h"

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdwfl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace orbflick::host {

namespace {

// Only the module's own file is read: no debug information is looked for elsewhere, and
// none is fetched.
int noSeparateDebugInfo(Dwfl_Module* /*module*/, void** /*data*/, const char* /*name*/,
                        Dwarf_Addr /*base*/, const char* /*file*/, const char* /*link*/,
                        GElf_Word /*crc*/, char** /*debugFile*/) {
    return -1;
}

const Dwfl_Callbacks offline{
    .find_elf = dwfl_build_id_find_elf,
    .find_debuginfo = noSeparateDebugInfo,
    .section_address = dwfl_offline_section_address,
    .debuginfo_path = nullptr,
};

std::string demangled(const char* name) {
    if (name == nullptr) {
        return {};
    }
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

std::string attributeText(Dwarf_Die* die, unsigned int name) {
    Dwarf_Attribute attribute;
    const char* text = dwarf_formstring(dwarf_attr_integrate(die, name, &attribute));
    return text != nullptr ? std::string(text) : std::string();
}

// The DIE a function's names and parents are found from: the one it was inlined from, or
// the declaration in its class.
Dwarf_Die origin(Dwarf_Die* die) {
    Dwarf_Die found = *die;
    for (int hops = 0; hops < 8; ++hops) {
        Dwarf_Attribute attribute;
        Dwarf_Die next;
        if ((dwarf_attr(&found, DW_AT_abstract_origin, &attribute) == nullptr &&
             dwarf_attr(&found, DW_AT_specification, &attribute) == nullptr) ||
            dwarf_formref_die(&attribute, &next) == nullptr) {
            break;
        }
        found = next;
    }
    return found;
}

// As the source names it: the linkage name demangled, with its parameters, where there is
// one; else, for a function of no linkage (in an anonymous namespace, say), its name with
// the namespaces, classes and functions it is declared in.
std::string functionName(Dwarf_Die* die, int depth = 0) {
    for (const unsigned int linkage : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
        if (const std::string name = attributeText(die, linkage); !name.empty()) {
            return demangled(name.c_str());
        }
    }
    std::string name = attributeText(die, DW_AT_name);
    if (name.empty()) {
        return {};
    }
    name += "()";
    Dwarf_Die declared = origin(die);
    Dwarf_Die* parents = nullptr;
    const int count = dwarf_getscopes_die(&declared, &parents);
    const std::unique_ptr<Dwarf_Die, decltype(&std::free)> owned(parents, &std::free);
    for (int i = 1; i < count; ++i) {
        Dwarf_Die* parent = &parents[i];
        const std::string own = attributeText(parent, DW_AT_name);
        switch (dwarf_tag(parent)) {
        case DW_TAG_namespace:
            name.insert(0, (own.empty() ? "(anonymous namespace)" : own) + "::");
            break;
        case DW_TAG_class_type:
        case DW_TAG_structure_type:
        case DW_TAG_union_type:
            name.insert(0, (own.empty() ? "{lambda}" : own) + "::");
            break;
        case DW_TAG_subprogram:
            // Declared in a function, as a lambda is: that function names the rest.
            if (depth < 8) {
                name.insert(0, functionName(parent, depth + 1) + "::");
            }
            return name;
        default:
            break;
        }
    }
    return name;
}

struct Place {
    std::string file;
    std::int64_t line = 0;
};

// Where an inlined function was called from, in the function it was inlined into.
Place callSite(Dwarf_Die* cu, Dwarf_Die* inlined) {
    Dwarf_Attribute attribute;
    Dwarf_Word file = 0;
    Dwarf_Word line = 0;
    Dwarf_Files* files = nullptr;
    std::size_t count = 0;
    Place place;
    if (dwarf_formudata(dwarf_attr(inlined, DW_AT_call_line, &attribute), &line) == 0) {
        place.line = static_cast<std::int64_t>(line);
    }
    if (dwarf_formudata(dwarf_attr(inlined, DW_AT_call_file, &attribute), &file) == 0 &&
        dwarf_getsrcfiles(cu, &files, &count) == 0 && file < count) {
        if (const char* name = dwarf_filesrc(files, file, nullptr, nullptr); name != nullptr) {
            place.file = name;
        }
    }
    return place;
}

void name(Dwfl_Module* module, std::uint64_t raw, const std::string& moduleName,
          CrashFrames& frames) {
    const std::uint64_t address = raw & ~wire::exactFrame;
    // A return address may be just past its function's end: what called is the byte before.
    const Dwarf_Addr at = (raw & wire::exactFrame) != 0 || address == 0 ? address : address - 1;
    ModuleFrame frame;
    frame.module = moduleName;
    frame.offset = address;
    Place place;
    if (Dwfl_Line* line = dwfl_module_getsrc(module, at); line != nullptr) {
        int number = 0;
        if (const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr);
            file != nullptr && number > 0) {
            place = {file, number};
        }
    }
    Dwarf_Addr bias = 0;
    Dwarf_Die* cu = dwfl_module_addrdie(module, at, &bias);
    Dwarf_Die* scopes = nullptr;
    int count = cu != nullptr ? dwarf_getscopes(cu, at - bias, &scopes) : 0;
    std::unique_ptr<Dwarf_Die, decltype(&std::free)> owned(scopes, &std::free);
    if (count > 0) {
        // Past an inlined function those scopes are the ones it was written in; the ones it
        // was inlined into, its callers, are the innermost's parents.
        Dwarf_Die innermost = scopes[0];
        Dwarf_Die* parents = nullptr;
        count = dwarf_getscopes_die(&innermost, &parents);
        owned.reset(parents);
        scopes = parents; // innermost first, as before
    }
    bool named = false;
    for (int i = 0; i < count; ++i) {
        Dwarf_Die* scope = &scopes[i];
        const int tag = dwarf_tag(scope);
        if (tag != DW_TAG_subprogram && tag != DW_TAG_inlined_subroutine) {
            continue;
        }
        ModuleFrame level = frame;
        level.function = functionName(scope);
        level.file = place.file;
        level.line = place.line;
        frames.inModule.push_back(std::move(level));
        named = true;
        if (tag == DW_TAG_subprogram) {
            break;
        }
        place = callSite(cu, scope);
    }
    if (named) {
        return;
    }
    // No debug information covers it: the nearest symbol, as the release build has them.
    GElf_Off into = 0;
    GElf_Sym symbol;
    if (const char* found =
            dwfl_module_addrinfo(module, at, &into, &symbol, nullptr, nullptr, nullptr);
        found != nullptr) {
        frame.function = demangled(found);
        frame.functionOffset = into + (address - at);
    }
    frame.file = place.file;
    frame.line = place.line;
    frames.inModule.push_back(std::move(frame));
}

} // namespace

CrashFrames nameFrames(const wire::RawFrames& raw) {
    CrashFrames frames;
    frames.moreInModule = raw.moreInModule;
    frames.outside = raw.outside;
    const std::string moduleName = std::filesystem::path(raw.module).filename().string();
    const std::unique_ptr<Dwfl, decltype(&dwfl_end)> session(dwfl_begin(&offline), &dwfl_end);
    // Only a regular file is opened: what else a garbled name might find could block.
    std::error_code ec;
    const bool readable = !raw.offsets.empty() && !raw.module.empty() &&
                          std::filesystem::is_regular_file(raw.module, ec);
    // Placed so that its addresses are those it was linked at, as the child counts them.
    Dwfl_Module* module = session && readable ? dwfl_report_elf(session.get(), moduleName.c_str(),
                                                                raw.module.c_str(), -1, 0, true)
                                              : nullptr;
    if (session) {
        dwfl_report_end(session.get(), nullptr, nullptr);
    }
    for (const std::uint64_t offset : raw.offsets) {
        if (module != nullptr) {
            name(module, offset, moduleName, frames);
        } else {
            // The file has gone or is no module: where, at least.
            frames.inModule.push_back({{}, 0, {}, 0, moduleName, offset & ~wire::exactFrame});
        }
    }
    return frames;
}

} // namespace orbflick::host
