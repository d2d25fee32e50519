#ifndef VELMORA_PLATFORM_ENGINE_STUB_FLUTTER_WINDOWS_STUB_H_
#define VELMORA_PLATFORM_ENGINE_STUB_FLUTTER_WINDOWS_STUB_H_

// Control of the in-process engine stand-in, for unit tests linked with
// flutter_windows_stub (directly or through flutter_wrapper_stub).
//
// The stub implements the whole C interface of flutter_windows.h without
// windows or threads: everything runs on the caller's thread. A test plays the
// Dart side through this header:
//   - DeliverMessage() sends a platform message on a channel to the host, as
//     the Dart side would, and returns the host's answer when it came during
//     the call;
//   - Events() lists, in the order they happened, everything the host did:
//     messages it sent (kMessageSent), its answers to delivered messages
//     (kResponseSent), registrars asked for, handlers set, next-frame
//     callbacks set and fired, font reloads, forced redraws, ... so a test can
//     check, say, that a completion call was sent before the reply;
//   - AnswerHostMessage() answers a message the host sent with a reply
//     callback; FireNextFrame() plays "a frame was drawn";
//   - switches make engine or view-controller creation fail.
// Every test process starts with a clean stub; Reset() cleans it again.
//
// Example:
//   engine_stub::Reset();
//   flutter::FlutterViewController controller(480, 960, flutter::DartProject(L"data"));
//   ... install a method channel handler on "app.channel" ...
//   auto delivery = engine_stub::DeliverMessage("app.channel", encoded_call);
//   EXPECT_TRUE(delivery.answered);  // delivery.response holds the reply bytes
//   auto sent = engine_stub::EventsOfKind(engine_stub::EventKind::kMessageSent);

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine_stub {

enum class EventKind {
  kEngineCreated,            // see LastEngineProperties()
  kEngineDestroyed,
  kViewControllerCreated,    // width, height
  kViewControllerDestroyed,
  kRegistrarRequested,       // name: the plugin name
  kHandlerSet,               // channel
  kHandlerRemoved,           // channel
  kMessageDelivered,         // Dart side to host: channel, bytes, id
  kResponseSent,             // host's answer to delivered message id: channel, bytes
  kResponseRepeated,         // a further answer to message id; dropped
  kMessageSent,              // host to Dart side: channel, bytes, id, expects_reply
  kReplyDelivered,           // AnswerHostMessage: channel, bytes, id
  kNextFrameCallbackSet,
  kNextFrameCallbackFired,
  kFontsReloaded,
  kRedrawForced,
  kTopLevelWindowProc,       // window_message; handled: whether it was claimed
  kOutputStreamsResynced,
};

struct Event {
  EventKind kind;
  std::string channel;
  std::string name;
  std::vector<uint8_t> bytes;
  int id = 0;
  bool expects_reply = false;
  int width = 0;
  int height = 0;
  UINT window_message = 0;
  bool handled = false;
};

// What the last engine was created with, copied when it was created.
struct EngineProperties {
  std::wstring assets_path;
  std::wstring icu_data_path;
  std::wstring aot_library_path;
  bool dart_entrypoint_was_null = false;
  std::string dart_entrypoint;
  int dart_entrypoint_argc = 0;
  bool dart_entrypoint_argv_was_null = false;
  std::vector<std::string> dart_entrypoint_arguments;
};

struct Delivery {
  // Whether a callback was installed for the channel. Without one the stub
  // answers with an empty response, as an engine does.
  bool had_handler = false;
  // Whether the host answered before DeliverMessage returned.
  bool answered = false;
  std::vector<uint8_t> response;
  // The message's id in the event log; a later answer shows up there.
  int id = 0;
};

// Forgets every event, switch and object. Call with no engine alive.
void Reset();

std::vector<Event> Events();
std::vector<Event> EventsOfKind(EventKind kind);
void ClearEvents();

std::optional<EngineProperties> LastEngineProperties();
int LiveEngineCount();
int LiveViewControllerCount();

// Engine creation returns null (as when the assets are missing).
void SetEngineCreateFails(bool fails);
// View-controller creation returns null (and destroys the engine it was given).
void SetViewControllerCreateFails(bool fails);
// With a value, the top-level window hook claims every message with it.
void SetTopLevelWindowProcResult(std::optional<LRESULT> result);
// The window the view reports (none by default).
void SetViewWindow(HWND window);
// What FlutterDesktopGetDpiForMonitor answers (96 by default).
void SetMonitorDpi(UINT dpi);

// Delivers a message to the newest live engine's callback for channel.
Delivery DeliverMessage(const std::string& channel, const std::vector<uint8_t>& message);
// Calls the host's reply callback of sent message id; false when there is no
// such message waiting for a reply (unknown, no callback, or answered).
bool AnswerHostMessage(int id, const std::vector<uint8_t>& reply);
// Runs the newest live engine's next-frame callback once, if one is set.
bool FireNextFrame();

}  // namespace engine_stub

#endif  // VELMORA_PLATFORM_ENGINE_STUB_FLUTTER_WINDOWS_STUB_H_
