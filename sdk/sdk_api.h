#pragma once

// PLUGINSDK_API marks what the SDK library provides; a plugin module imports it by name.
// PLUGIN_MODULE_API marks what every plugin module provides to the host (the base class).
#if defined(_WIN32)
#if defined(PLUGINSDK_BUILD)
#define PLUGINSDK_API __declspec(dllexport)
#else
#define PLUGINSDK_API __declspec(dllimport)
#endif
#if defined(PLUGIN_MODULE_BUILD)
#define PLUGIN_MODULE_API __declspec(dllexport)
#else
#define PLUGIN_MODULE_API
#endif
#else
#define PLUGINSDK_API __attribute__((visibility("default")))
#define PLUGIN_MODULE_API __attribute__((visibility("default")))
#endif
