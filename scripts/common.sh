# Shared by the project's commands: install what a fresh Debian machine lacks.
set -euo pipefail

# Installs each named Debian package that is not installed yet (needs root).
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if ((${#missing[@]} > 0)); then
        echo "installing: ${missing[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# What building and testing on this machine needs.
ensure_build_tools() {
    ensure_packages cmake make g++ binutils pkg-config libfmt-dev libgtest-dev libgmock-dev googletest \
        libbenchmark-dev libedit-dev libxml2-dev libdw-dev
}

# What the tests need beyond the build: a terminal multiplexer to type into the host.
ensure_test_tools() {
    ensure_packages tmux
}

# What the scenario reader's fuzz target needs: clang with libFuzzer and the sanitizers.
ensure_fuzz_tools() {
    ensure_packages clang libclang-rt-14-dev
}

# What the Windows build and its tests under Wine need.
ensure_windows_tools() {
    ensure_packages g++-mingw-w64-x86-64 wine64 python3-pefile
}

# What the package checks and the docs check need: groff for the manual page, unzip for the
# Windows archive, python3 for the docs check.
ensure_package_tools() {
    ensure_packages groff-base unzip python3
}

cd "$(dirname "${BASH_SOURCE[0]}")/.."
