"""Checks OrbFlick.dll as the Windows loader meets it: its exports, imports, version resource
and the 64-byte `exports` record at its export address.

usage: check_pe.py OrbFlick.dll VERSION
"""
import struct
import subprocess
import sys

import pefile

SDK_IMPORTS = {
    "GameWrapper::IsInFreeplay() const",
    "GameWrapper::GetCurrentGameState() const",
    "GameWrapper::GetLocalCar() const",
    "GameWrapper::HookEvent(std::__cxx11::basic_string<char, std::char_traits<char>, "
    "std::allocator<char> >, std::function<void (std::__cxx11::basic_string<char, "
    "std::char_traits<char>, std::allocator<char> >)>)",
    "CVarManagerWrapper::registerNotifier(std::__cxx11::basic_string<char, "
    "std::char_traits<char>, std::allocator<char> >, std::function<void "
    "(std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, "
    "std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, "
    "std::char_traits<char>, std::allocator<char> > > >)>, std::__cxx11::basic_string<char, "
    "std::char_traits<char>, std::allocator<char> >, unsigned char)",
    "CVarManagerWrapper::log(std::__cxx11::basic_string<char, std::char_traits<char>, "
    "std::allocator<char> >)",
    "ServerWrapper::GetBall() const",
    "CarWrapper::GetInput() const",
    "CarWrapper::AnyWheelTouchingGround() const",
    "VehicleWrapper::GetNumWheelContacts() const",
    "ActorWrapper::GetLocation() const",
    "ActorWrapper::GetVelocity() const",
    "ActorWrapper::SetVelocity(Vector)",
    "ActorWrapper::operator bool() const",
    "CarWrapper::~CarWrapper()",
    "BallWrapper::~BallWrapper()",
    "ServerWrapper::~ServerWrapper()",
}

# The base class's members under their raw decorated names, compared as they stand: a
# demangled, merged list would hide a deleting destructor (a virtual one). MinGW does not
# export the type information's name.
VTABLE = "_ZTVN7ModHost6Plugin13ModHostPluginE"
TYPEINFO = "_ZTIN7ModHost6Plugin13ModHostPluginE"
ON_LOAD = "_ZN7ModHost6Plugin13ModHostPlugin6onLoadEv"
ON_UNLOAD = "_ZN7ModHost6Plugin13ModHostPlugin8onUnloadEv"
BASE_EXPORTS = {
    "_ZN7ModHost6Plugin13ModHostPluginC1Ev",
    "_ZN7ModHost6Plugin13ModHostPluginC2Ev",
    "_ZN7ModHost6Plugin13ModHostPluginC1ERKS1_",
    "_ZN7ModHost6Plugin13ModHostPluginC2ERKS1_",
    "_ZN7ModHost6Plugin13ModHostPluginC1EOS1_",
    "_ZN7ModHost6Plugin13ModHostPluginC2EOS1_",
    "_ZN7ModHost6Plugin13ModHostPluginD1Ev",
    "_ZN7ModHost6Plugin13ModHostPluginD2Ev",
    "_ZN7ModHost6Plugin13ModHostPluginaSERKS1_",
    "_ZN7ModHost6Plugin13ModHostPluginaSEOS1_",
    ON_LOAD,
    ON_UNLOAD,
    VTABLE,
    TYPEINFO,
}

# System and C runtime DLLs a MinGW program may import; the C++ runtime is linked in.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                         check=True).stdout.split("\n")
    return dict(zip(names, out))


def main():
    path, version = sys.argv[1], sys.argv[2]
    pe = pefile.PE(path)
    check(pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"],
          "not a 64-bit x86 image")
    check(pe.is_dll(), "not a DLL")
    base = pe.OPTIONAL_HEADER.ImageBase

    # Exports.
    directory = pe.DIRECTORY_ENTRY_EXPORT
    check(pe.get_string_at_rva(directory.struct.Name) == b"OrbFlick.dll",
          f"export directory names {pe.get_string_at_rva(directory.struct.Name)!r}")
    exported = {s.name.decode(): s for s in directory.symbols if s.name}
    check(all(s.name for s in directory.symbols), "some exports have no name")
    plain = {"exports", "getPlugin", "deleteMe"}
    check(plain <= exported.keys(), f"missing plain exports: {plain - exported.keys()}")
    decorated = exported.keys() - plain
    check(decorated == BASE_EXPORTS,
          "exports beyond the entry points and the base class: "
          f"extra {sorted(decorated - BASE_EXPORTS)}, missing {sorted(BASE_EXPORTS - decorated)}")

    def section_of(rva):
        return next((s for s in pe.sections if s.contains_rva(rva)), None)

    executable = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]
    for name in ("getPlugin", "deleteMe"):
        check(section_of(exported[name].address).Characteristics & executable,
              f"{name} is not code")
    check(not section_of(exported["exports"].address).Characteristics & executable,
          "exports is not data")

    # The base class's table of virtual operations, as a host reads it: offset to top 0, the
    # type information, then slot 0 onLoad and slot 1 onUnload, each at its own address.
    if BASE_EXPORTS <= exported.keys():
        def va(name):
            return base + exported[name].address
        top, info, slot0, slot1 = struct.unpack("<QQQQ", pe.get_data(exported[VTABLE].address, 32))
        check(va(ON_LOAD) != va(ON_UNLOAD), "onLoad and onUnload share one address")
        check(top == 0, f"the vtable's offset to top is {top}")
        check(info == va(TYPEINFO), "the vtable does not hold the exported type information")
        check(slot0 == va(ON_LOAD), "slot 0 of the vtable is not onLoad")
        check(slot1 == va(ON_UNLOAD), "slot 1 of the vtable is not onUnload")

    # The record at its export address.
    record = pe.get_data(exported["exports"].address, 64)
    api, api_high, source, cls, display, text, flags, flags_high, create, destroy = \
        struct.unpack("<iIQQQQiIQQ", record)
    check(api == 95 and api_high == 0, f"apiVersion bytes {record[0:8].hex()}")
    check(flags == 1 and flags_high == 0, f"pluginTypeFlags bytes {record[40:48].hex()}")
    check(create == base + exported["getPlugin"].address, "createFn is not getPlugin")
    check(destroy == base + exported["deleteMe"].address, "destroyFn is not deleteMe")

    def text_at(va, field):
        rva = va - base
        if section_of(rva) is None:
            failures.append(f"{field} points outside the image")
            return ""
        return pe.get_string_at_rva(rva).decode()

    check(text_at(cls, "className") == "OrbFlick", "className is not OrbFlick")
    check(text_at(display, "displayName") == "Orbflick", "displayName is not Orbflick")
    check(text_at(text, "versionText") == version, f"versionText is not {version}")
    source_text = text_at(source, "sourceFile")
    check(source_text.startswith("/") or source_text[1:3] in (":\\", ":/"),
          f"sourceFile {source_text!r} is not an absolute path")
    check(source_text.endswith("OrbFlick.cpp"), f"sourceFile {source_text!r}")

    # Imports.
    dlls = {e.dll.decode().lower(): e for e in pe.DIRECTORY_ENTRY_IMPORT}
    check("pluginsdk.dll" in dlls, "no imports from pluginsdk.dll")
    check(dlls.keys() <= SYSTEM_DLLS | {"pluginsdk.dll"},
          f"imports from other DLLs: {sorted(dlls.keys() - SYSTEM_DLLS - {'pluginsdk.dll'})}")
    if "pluginsdk.dll" in dlls:
        entries = dlls["pluginsdk.dll"].imports
        check(all(i.name and not i.import_by_ordinal for i in entries), "an import by ordinal")
        names = demangle([i.name.decode() for i in entries if i.name])
        check(len(entries) == 17 and set(names.values()) == SDK_IMPORTS,
              f"pluginsdk.dll imports: extra {sorted(set(names.values()) - SDK_IMPORTS)}, "
              f"missing {sorted(SDK_IMPORTS - set(names.values()))}")

    # Version resource.
    parts = [int(p) for p in version.split(".")]
    fixed = pe.VS_FIXEDFILEINFO[0]
    for kind in ("File", "Product"):
        ms, ls = getattr(fixed, kind + "VersionMS"), getattr(fixed, kind + "VersionLS")
        check([ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF] == parts,
              f"fixed {kind}Version is not {version}")
    strings = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    expected = {"FileVersion": version, "ProductVersion": version,
                "OriginalFilename": "OrbFlick.dll", "InternalName": "OrbFlick.dll"}
    for key, value in expected.items():
        check(strings.get(key) == value, f"version string {key} is {strings.get(key)!r}")
    check(bool(strings.get("ProductName")), "no ProductName")

    if failures:
        for f in failures:
            print("FAIL:", f)
        return 1
    print(f"{path}: exports {len(exported)} names as expected, vtable slots onLoad and onUnload, "
          f"17 imports from pluginsdk.dll by name, imports from {sorted(dlls)}, "
          f"version {version}, record checked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
