/*
 * Declares the opaque plugin registrar handle and the call that returns the messenger, through
 * which a plugin sends and receives channel messages.
 */
#ifndef VELMORA_PLATFORM_ENGINE_FLUTTER_PLUGIN_REGISTRAR_H_
#define VELMORA_PLATFORM_ENGINE_FLUTTER_PLUGIN_REGISTRAR_H_

#include "flutter_export.h"
#include "flutter_messenger.h"

#if defined(__cplusplus)
extern "C" {
#endif

typedef struct FlutterDesktopPluginRegistrar* FlutterDesktopPluginRegistrarRef;

FLUTTER_EXPORT FlutterDesktopMessengerRef
FlutterDesktopPluginRegistrarGetMessenger(FlutterDesktopPluginRegistrarRef registrar);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // VELMORA_PLATFORM_ENGINE_FLUTTER_PLUGIN_REGISTRAR_H_
