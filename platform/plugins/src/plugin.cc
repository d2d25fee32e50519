// One plugin library; VELMORA_PLUGIN_NAME picks which. Each sets itself up as
// a real plugin would, with a channel of its own name, and answers every call
// on it as not implemented.
#include "plugin_registrations.h"

#define VELMORA_JOIN2(a, b) a##b
#define VELMORA_JOIN(a, b) VELMORA_JOIN2(a, b)
#define VELMORA_STRING2(a) #a
#define VELMORA_STRING(a) VELMORA_STRING2(a)

namespace {

void AnswerNotImplemented(FlutterDesktopMessengerRef messenger,
                          const FlutterDesktopMessage* message, void*) {
  FlutterDesktopMessengerSendResponse(messenger, message->response_handle, nullptr, 0);
}

}  // namespace

extern "C" VELMORA_PLUGIN_EXPORT void VELMORA_JOIN(VELMORA_PLUGIN_NAME, RegisterWithRegistrar)(
    FlutterDesktopPluginRegistrarRef registrar) {
  if (registrar == nullptr) return;
  FlutterDesktopMessengerRef messenger = FlutterDesktopPluginRegistrarGetMessenger(registrar);
  if (messenger == nullptr) return;
  FlutterDesktopMessengerSetCallback(messenger, VELMORA_STRING(VELMORA_PLUGIN_NAME),
                                     AnswerNotImplemented, nullptr);
}
