#include "supervise/frame_names.h"

#include <filesystem>

namespace orbflick::host {

CrashFrames nameFrames(const wire::RawFrames& raw) {
    CrashFrames frames;
    frames.moreInModule = raw.moreInModule;
    frames.outside = raw.outside;
    const std::string moduleName = std::filesystem::path(raw.module).filename().string();
    for (const std::uint64_t offset : raw.offsets) {
        frames.inModule.push_back({{}, 0, {}, 0, moduleName, offset & ~wire::exactFrame});
    }
    return frames;
}

} // namespace orbflick::host
