#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace orbflick::host {

// A module file's headers checked against the file itself before the platform's loader maps
// it: the loader trusts them, and maps a file cut short past its end (a bus error on the first
// touch). Written from the formats' layouts, no platform header needed, so both checks build
// and are tested on every platform.

// Fills out with size bytes of the file from offset, which lie inside the file; false when
// the file cannot be read.
using ReadBytes = std::function<bool(std::uint64_t offset, std::size_t size, unsigned char* out)>;

// Why the file of fileSize bytes cannot be loaded, as a plain reason ("it is not an ELF file",
// "the file is cut short (N of M bytes)"); empty when everything the headers describe lies
// inside the file.
[[nodiscard]] std::string elfImageFault(std::uint64_t fileSize, const ReadBytes& read);
[[nodiscard]] std::string peImageFault(std::uint64_t fileSize, const ReadBytes& read);

// The check for this platform's modules: PE on Windows, ELF elsewhere.
[[nodiscard]] std::string moduleImageFault(std::uint64_t fileSize, const ReadBytes& read);

} // namespace orbflick::host
