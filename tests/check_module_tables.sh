#!/usr/bin/env bash
# The module's dynamic symbol tables: it exports its three entry points and the base class,
# nothing else, and imports the 17 SDK members by name plus the C/C++ runtime.
set -euo pipefail
module=$1
fail=0

exports=$(nm -D --defined-only "$module" | awk '{ $1 = ""; $2 = ""; print substr($0, 3) }' | c++filt | sort -u)
expected_exports=$(sort -u <<'LIST'
exports
getPlugin
deleteMe
ModHost::Plugin::ModHostPlugin::ModHostPlugin()
ModHost::Plugin::ModHostPlugin::ModHostPlugin(ModHost::Plugin::ModHostPlugin const&)
ModHost::Plugin::ModHostPlugin::ModHostPlugin(ModHost::Plugin::ModHostPlugin&&)
ModHost::Plugin::ModHostPlugin::~ModHostPlugin()
ModHost::Plugin::ModHostPlugin::operator=(ModHost::Plugin::ModHostPlugin const&)
ModHost::Plugin::ModHostPlugin::operator=(ModHost::Plugin::ModHostPlugin&&)
ModHost::Plugin::ModHostPlugin::onLoad()
ModHost::Plugin::ModHostPlugin::onUnload()
vtable for ModHost::Plugin::ModHostPlugin
typeinfo for ModHost::Plugin::ModHostPlugin
typeinfo name for ModHost::Plugin::ModHostPlugin
LIST
)
if [[ "$exports" != "$expected_exports" ]]; then
    echo "FAIL: exported symbols differ (< expected, > actual):"
    diff <(echo "$expected_exports") <(echo "$exports") || true
    fail=1
fi

imports=$(nm -D --undefined-only "$module" | awk '{ print $2 }' | sed 's/@.*//' | c++filt)
sdk_imports=$(grep -E '^(~?[A-Za-z]*Wrapper)::' <<<"$imports" | sed 's/(.*//' | sort -u)
expected_sdk=$(sort -u <<'LIST'
GameWrapper::IsInFreeplay
GameWrapper::GetCurrentGameState
GameWrapper::GetLocalCar
GameWrapper::HookEvent
CVarManagerWrapper::registerNotifier
CVarManagerWrapper::log
ServerWrapper::GetBall
CarWrapper::GetInput
CarWrapper::AnyWheelTouchingGround
VehicleWrapper::GetNumWheelContacts
ActorWrapper::GetLocation
ActorWrapper::GetVelocity
ActorWrapper::SetVelocity
ActorWrapper::operator bool
CarWrapper::~CarWrapper
BallWrapper::~BallWrapper
ServerWrapper::~ServerWrapper
LIST
)
if [[ "$sdk_imports" != "$expected_sdk" ]]; then
    echo "FAIL: SDK imports differ (< expected, > actual):"
    diff <(echo "$expected_sdk") <(echo "$sdk_imports") || true
    fail=1
fi
if grep -q 'fmt::' <<<"$imports"; then
    echo "FAIL: the module imports {fmt} symbols:"
    grep 'fmt::' <<<"$imports"
    fail=1
fi

needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
allowed="libpluginsdk.so libstdc++.so.* libm.so.* libgcc_s.so.* libc.so.* ${EXTRA_RUNTIMES:-}"
for lib in $needed; do
    ok=0
    for pattern in $allowed; do
        # shellcheck disable=SC2053 # the pattern is a glob on purpose
        [[ "$lib" == $pattern ]] && ok=1
    done
    if [[ $ok -eq 0 ]]; then
        echo "FAIL: the module needs $lib"
        fail=1
    fi
done
grep -qx libpluginsdk.so <<<"$needed" || { echo "FAIL: the module does not need libpluginsdk.so"; fail=1; }

if [[ $fail -eq 0 ]]; then
    echo "export table: $(wc -l <<<"$exports") names as expected; SDK imports: $(wc -l <<<"$sdk_imports") by name; needs: $(echo $needed)"
fi
exit $fail
