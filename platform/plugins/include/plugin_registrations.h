/*
 * Declares, with C linkage, one registration entry point per plugin library, each given the
 * registrar through which the plugin installs its channel handler. The same header serves both
 * sides of the link, and plugin.cc defines each name by pasting VELMORA_PLUGIN_NAME before
 * RegisterWithRegistrar: with the name AudioplayersWindowsPlugin that gives
 * AudioplayersWindowsPluginRegisterWithRegistrar, so a new entry here must follow that pattern.
 */
#ifndef VELMORA_PLATFORM_PLUGINS_INCLUDE_PLUGIN_REGISTRATIONS_H_
#define VELMORA_PLATFORM_PLUGINS_INCLUDE_PLUGIN_REGISTRATIONS_H_

// The registration functions of the twelve plugin libraries. The host imports
// them, so the loader binds every library when the program starts.

#include "flutter_plugin_registrar.h"

#if defined(VELMORA_PLUGIN_LIBRARY)
// With VELMORA_PLUGIN_LIBRARY defined the definitions are exported from the plugin library;
// without it, as in the host, the same declarations become imports that the loader resolves.
#define VELMORA_PLUGIN_EXPORT __declspec(dllexport)
#else
#define VELMORA_PLUGIN_EXPORT __declspec(dllimport)
#endif

#if defined(__cplusplus)
extern "C" {
#endif

// The extern "C" block keeps the names unmangled, so the exported symbol is exactly the identifier
// written here. Each function returns at once on a null registrar or messenger.
VELMORA_PLUGIN_EXPORT void AudioplayersWindowsPluginRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
VELMORA_PLUGIN_EXPORT void FileSelectorWindowsRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
VELMORA_PLUGIN_EXPORT void GalPluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
VELMORA_PLUGIN_EXPORT void IrondashEngineContextPluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
VELMORA_PLUGIN_EXPORT void IsarFlutterLibsPluginRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
VELMORA_PLUGIN_EXPORT void MediaKitLibsWindowsVideoPluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
VELMORA_PLUGIN_EXPORT void MediaKitVideoPluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
VELMORA_PLUGIN_EXPORT void PermissionHandlerWindowsPluginRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
VELMORA_PLUGIN_EXPORT void RecordWindowsPluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
VELMORA_PLUGIN_EXPORT void ScreenBrightnessWindowsPluginRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
VELMORA_PLUGIN_EXPORT void SuperNativeExtensionsPluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
VELMORA_PLUGIN_EXPORT void UrlLauncherWindowsRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // VELMORA_PLATFORM_PLUGINS_INCLUDE_PLUGIN_REGISTRATIONS_H_
