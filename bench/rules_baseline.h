#pragma once

#include "wrappers.h"

// The push's second baseline: the host calls of a pushing tick, made directly, and the work the
// plugin's rules demand there, done as the plugin must do it.
void pushWithRules(GameWrapper& game, CVarManagerWrapper& console);
