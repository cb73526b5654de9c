#!/usr/bin/env bash
# The module's dynamic symbol tables: it exports its three entry points and the base class,
# nothing else, and imports the 17 SDK members by name plus the C/C++ runtime.
set -euo pipefail
module=$1
fail=0

# Raw decorated names, compared as they stand: a demangled, merged list would hide a deleting
# destructor (a virtual one) or a member that went missing from one of its variants.
exports=$(nm -D --defined-only "$module" | awk '{ print $3 }' | sort)
expected_exports=$(sort <<'LIST'
exports
getPlugin
deleteMe
_ZN7ModHost6Plugin13ModHostPluginC1Ev
_ZN7ModHost6Plugin13ModHostPluginC2Ev
_ZN7ModHost6Plugin13ModHostPluginC1ERKS1_
_ZN7ModHost6Plugin13ModHostPluginC2ERKS1_
_ZN7ModHost6Plugin13ModHostPluginC1EOS1_
_ZN7ModHost6Plugin13ModHostPluginC2EOS1_
_ZN7ModHost6Plugin13ModHostPluginD1Ev
_ZN7ModHost6Plugin13ModHostPluginD2Ev
_ZN7ModHost6Plugin13ModHostPluginaSERKS1_
_ZN7ModHost6Plugin13ModHostPluginaSEOS1_
_ZN7ModHost6Plugin13ModHostPlugin6onLoadEv
_ZN7ModHost6Plugin13ModHostPlugin8onUnloadEv
_ZTVN7ModHost6Plugin13ModHostPluginE
_ZTIN7ModHost6Plugin13ModHostPluginE
_ZTSN7ModHost6Plugin13ModHostPluginE
LIST
)
if [[ "$exports" != "$expected_exports" ]]; then
    echo "FAIL: exported symbols differ (< expected, > actual):"
    diff <(echo "$expected_exports") <(echo "$exports") || true
    fail=1
fi

# The table of virtual operations: offset to top, type information and two slots, 8 bytes each.
vtable_size=$(nm -D --defined-only -S "$module" | awk '$4 == "_ZTVN7ModHost6Plugin13ModHostPluginE" { print $2 }')
if [[ -z "$vtable_size" ]]; then
    echo "FAIL: the module exports no vtable for the base class"
    fail=1
elif [[ $((16#$vtable_size)) -ne 32 ]]; then
    echo "FAIL: the base class's vtable is $((16#$vtable_size)) bytes, not 32"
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
    echo "export table: $(wc -l <<<"$exports") decorated names as expected, vtable of 32 bytes; SDK imports: $(wc -l <<<"$sdk_imports") by name; needs: $(echo $needed)"
fi
exit $fail
