/*
 * Records each call of the Flutter desktop C interface as an Event in one process-wide State, and
 * lets tests in engine_stub read those events and steer outcomes: forced creation failures, the
 * top-level window result, the view window and the DPI. Engines are kept in State::engines; the
 * message calls and destroy calls check that list, so a destroyed engine is refused rather than
 * used. Traffic from the Dart side is simulated by DeliverMessage, AnswerHostMessage and
 * FireNextFrame, which run the host's callbacks outside the lock because those callbacks call the
 * stub again. The shared next_id counter ties sends, deliveries, responses and replies together.
 */
#include "flutter_windows_stub.h"

#include <flutter_windows.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>

// The opaque handles of the C interface.
struct FlutterDesktopMessageResponseHandle {
  // Taken from next_id at delivery; equal to Delivery::id and to the ids of the events that answer
  // it.
  int id;
  std::string channel;
  // Set by the first response; any later response for the same handle is recorded as
  // kResponseRepeated.
  bool answered = false;
};

struct FlutterDesktopMessenger {
  FlutterDesktopEngine* engine;
};

struct FlutterDesktopPluginRegistrar {
  // Points at the engine's embedded messenger, so the registrar's messenger and the engine's
  // messenger are one object.
  FlutterDesktopMessenger* messenger;
};

struct FlutterDesktopEngine {
  engine_stub::EngineProperties properties;
  FlutterDesktopMessenger messenger{this};
  std::map<std::string, std::unique_ptr<FlutterDesktopPluginRegistrar>> registrars;
  struct Callback {
    FlutterDesktopMessageCallback function;
    void* user_data;
  };
  std::map<std::string, Callback> callbacks;
  struct PendingReply {
    std::string channel;
    FlutterDesktopBinaryReply reply;
    void* user_data;
  };
  // Keyed by the id SendToDart assigns; AnswerHostMessage removes the entry, so each reply
  // function runs at most once.
  std::map<int, PendingReply> pending_replies;
  // Owned until the engine is deleted, so a handle passed back late is still matched by address.
  std::vector<std::unique_ptr<FlutterDesktopMessageResponseHandle>> response_handles;
  FlutterDesktopOnNextFrameCallback next_frame = nullptr;
  void* next_frame_user_data = nullptr;
};

struct FlutterDesktopView {
  // Whatever SetViewWindow held when the controller was created; a later SetViewWindow does not
  // change existing views.
  HWND window;
};

struct FlutterDesktopViewController {
  FlutterDesktopEngine* engine;
  FlutterDesktopView view;
};

namespace {

using engine_stub::Event;
using engine_stub::EventKind;

// Nothing here calls back into the host while holding the lock: the host's
// callbacks call the stub again.
struct State {
  std::mutex mutex;
  std::vector<Event> events;
  std::vector<FlutterDesktopEngine*> engines;
  // A count only: creation adds one and destruction subtracts one.
  int view_controllers = 0;
  // Shared by sends and deliveries, so their ids never collide until Reset starts again at 1.
  int next_id = 1;
  std::optional<engine_stub::EngineProperties> last_properties;
  bool engine_create_fails = false;
  bool view_controller_create_fails = false;
  // Empty means the top-level window proc reports the message as not handled.
  std::optional<LRESULT> top_level_result;
  HWND view_window = nullptr;
  UINT dpi = 96;
};

State& state() {
  // A function-local static: created on first use, with thread-safe initialisation, and one for
  // the whole process.
  static State instance;
  return instance;
}

// Does not lock; the caller must hold state().mutex, as for IsLive, NewestEngine and
// DestroyEngineLocked.
void Record(Event event) { state().events.push_back(std::move(event)); }

Event MakeEvent(EventKind kind) {
  Event event;
  event.kind = kind;
  return event;
}

bool IsLive(FlutterDesktopEngine* engine) {
  auto& engines = state().engines;
  return std::find(engines.begin(), engines.end(), engine) != engines.end();
}

FlutterDesktopEngine* NewestEngine() {
  auto& engines = state().engines;
  // The last engine created that is still live; DeliverMessage and FireNextFrame address only this
  // one.
  return engines.empty() ? nullptr : engines.back();
}

void DestroyEngineLocked(FlutterDesktopEngine* engine) {
  auto& engines = state().engines;
  engines.erase(std::remove(engines.begin(), engines.end(), engine), engines.end());
  Record(MakeEvent(EventKind::kEngineDestroyed));
  // Registrars, handles and pending replies go with the engine; pending reply functions are never
  // called.
  delete engine;
}

}  // namespace

// ---- C interface ----

FlutterDesktopViewControllerRef FlutterDesktopViewControllerCreate(int width, int height,
                                                                   FlutterDesktopEngineRef engine) {
  std::lock_guard<std::mutex> lock(state().mutex);
  // A null or already destroyed engine gives null with no event; a forced failure below destroys
  // the engine and records kEngineDestroyed.
  if (engine == nullptr || !IsLive(engine)) return nullptr;
  if (state().view_controller_create_fails) {
    DestroyEngineLocked(engine);
    return nullptr;
  }
  auto* controller = new FlutterDesktopViewController{engine, FlutterDesktopView{state().view_window}};
  ++state().view_controllers;
  Event event = MakeEvent(EventKind::kViewControllerCreated);
  event.width = width;
  event.height = height;
  Record(std::move(event));
  return controller;
}

void FlutterDesktopViewControllerDestroy(FlutterDesktopViewControllerRef controller) {
  if (controller == nullptr) return;
  std::lock_guard<std::mutex> lock(state().mutex);
  --state().view_controllers;
  Record(MakeEvent(EventKind::kViewControllerDestroyed));
  // An engine already destroyed through FlutterDesktopEngineDestroy is not deleted twice.
  if (IsLive(controller->engine)) DestroyEngineLocked(controller->engine);
  delete controller;
}

FlutterDesktopEngineRef FlutterDesktopViewControllerGetEngine(
    FlutterDesktopViewControllerRef controller) {
  return controller != nullptr ? controller->engine : nullptr;
}

FlutterDesktopViewRef FlutterDesktopViewControllerGetView(FlutterDesktopViewControllerRef controller) {
  return controller != nullptr ? &controller->view : nullptr;
}

void FlutterDesktopViewControllerForceRedraw(FlutterDesktopViewControllerRef controller) {
  if (controller == nullptr) return;
  std::lock_guard<std::mutex> lock(state().mutex);
  Record(MakeEvent(EventKind::kRedrawForced));
}

bool FlutterDesktopViewControllerHandleTopLevelWindowProc(FlutterDesktopViewControllerRef controller,
                                                          HWND, UINT message, WPARAM, LPARAM,
                                                          LRESULT* result) {
  if (controller == nullptr) return false;
  std::lock_guard<std::mutex> lock(state().mutex);
  Event event = MakeEvent(EventKind::kTopLevelWindowProc);
  event.window_message = message;
  // Every call is recorded, with whether a preset result made it handled.
  event.handled = state().top_level_result.has_value();
  Record(std::move(event));
  if (!state().top_level_result) return false;
  if (result != nullptr) *result = *state().top_level_result;
  return true;
}

FlutterDesktopEngineRef FlutterDesktopEngineCreate(const FlutterDesktopEngineProperties* props) {
  std::lock_guard<std::mutex> lock(state().mutex);
  if (props == nullptr || state().engine_create_fails) return nullptr;
  engine_stub::EngineProperties copy;
  // Null paths leave the strings empty; the *_was_null flags keep null apart from an empty value.
  if (props->assets_path) copy.assets_path = props->assets_path;
  if (props->icu_data_path) copy.icu_data_path = props->icu_data_path;
  if (props->aot_library_path) copy.aot_library_path = props->aot_library_path;
  copy.dart_entrypoint_was_null = props->dart_entrypoint == nullptr;
  if (props->dart_entrypoint) copy.dart_entrypoint = props->dart_entrypoint;
  copy.dart_entrypoint_argc = props->dart_entrypoint_argc;
  copy.dart_entrypoint_argv_was_null = props->dart_entrypoint_argv == nullptr;
  if (props->dart_entrypoint_argv != nullptr) {
    // Null entries become empty strings and a negative argc copies nothing: argc 2 with {"a",
    // nullptr} gives {"a", ""}.
    for (int i = 0; i < props->dart_entrypoint_argc; ++i) {
      const char* argument = props->dart_entrypoint_argv[i];
      copy.dart_entrypoint_arguments.push_back(argument != nullptr ? argument : "");
    }
  }
  auto* engine = new FlutterDesktopEngine();
  engine->properties = copy;
  // Kept after the engine is destroyed; only Reset clears it.
  state().last_properties = copy;
  state().engines.push_back(engine);
  Record(MakeEvent(EventKind::kEngineCreated));
  return engine;
}

bool FlutterDesktopEngineDestroy(FlutterDesktopEngineRef engine) {
  std::lock_guard<std::mutex> lock(state().mutex);
  // False for null or an engine already gone, so a repeated destroy records no second event.
  if (engine == nullptr || !IsLive(engine)) return false;
  DestroyEngineLocked(engine);
  return true;
}

FlutterDesktopPluginRegistrarRef FlutterDesktopEngineGetPluginRegistrar(FlutterDesktopEngineRef engine,
                                                                        const char* plugin_name) {
  if (engine == nullptr || plugin_name == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(state().mutex);
  Event event = MakeEvent(EventKind::kRegistrarRequested);
  event.name = plugin_name;
  Record(std::move(event));
  // operator[] makes an empty slot on the first request for a name, and later requests return the
  // same registrar; each request is still recorded.
  auto& registrar = engine->registrars[plugin_name];
  if (!registrar) registrar.reset(new FlutterDesktopPluginRegistrar{&engine->messenger});
  return registrar.get();
}

FlutterDesktopMessengerRef FlutterDesktopEngineGetMessenger(FlutterDesktopEngineRef engine) {
  return engine != nullptr ? &engine->messenger : nullptr;
}

void FlutterDesktopEngineReloadSystemFonts(FlutterDesktopEngineRef engine) {
  if (engine == nullptr) return;
  std::lock_guard<std::mutex> lock(state().mutex);
  Record(MakeEvent(EventKind::kFontsReloaded));
}

void FlutterDesktopEngineSetNextFrameCallback(FlutterDesktopEngineRef engine,
                                              FlutterDesktopOnNextFrameCallback callback,
                                              void* user_data) {
  if (engine == nullptr) return;
  std::lock_guard<std::mutex> lock(state().mutex);
  // Replaces any earlier callback; FireNextFrame takes it, so it runs at most once.
  engine->next_frame = callback;
  engine->next_frame_user_data = user_data;
  Record(MakeEvent(EventKind::kNextFrameCallbackSet));
}

HWND FlutterDesktopViewGetHWND(FlutterDesktopViewRef view) {
  return view != nullptr ? view->window : nullptr;
}

UINT FlutterDesktopGetDpiForMonitor(HMONITOR) {
  std::lock_guard<std::mutex> lock(state().mutex);
  // The same value for every monitor, 96 until SetMonitorDpi changes it.
  return state().dpi;
}

void FlutterDesktopResyncOutputStreams(void) {
  std::lock_guard<std::mutex> lock(state().mutex);
  Record(MakeEvent(EventKind::kOutputStreamsResynced));
}

FlutterDesktopMessengerRef FlutterDesktopPluginRegistrarGetMessenger(
    FlutterDesktopPluginRegistrarRef registrar) {
  return registrar != nullptr ? registrar->messenger : nullptr;
}

namespace {

bool SendToDart(FlutterDesktopMessengerRef messenger, const char* channel, const uint8_t* message,
                size_t message_size, FlutterDesktopBinaryReply reply, void* user_data) {
  // A null message is allowed only with size 0, which sends an empty message.
  if (messenger == nullptr || channel == nullptr || (message == nullptr && message_size > 0)) {
    return false;
  }
  std::lock_guard<std::mutex> lock(state().mutex);
  if (!IsLive(messenger->engine)) return false;
  Event event = MakeEvent(EventKind::kMessageSent);
  event.channel = channel;
  if (message_size > 0) event.bytes.assign(message, message + message_size);
  // Each send uses an id, with or without a reply, so ids stay unique across all events.
  event.id = state().next_id++;
  event.expects_reply = reply != nullptr;
  if (reply != nullptr) {
    messenger->engine->pending_replies[event.id] = {channel, reply, user_data};
  }
  Record(std::move(event));
  return true;
}

}  // namespace

bool FlutterDesktopMessengerSend(FlutterDesktopMessengerRef messenger, const char* channel,
                                 const uint8_t* message, size_t message_size) {
  return SendToDart(messenger, channel, message, message_size, nullptr, nullptr);
}

bool FlutterDesktopMessengerSendWithReply(FlutterDesktopMessengerRef messenger, const char* channel,
                                          const uint8_t* message, size_t message_size,
                                          FlutterDesktopBinaryReply reply, void* user_data) {
  return SendToDart(messenger, channel, message, message_size, reply, user_data);
}

void FlutterDesktopMessengerSendResponse(FlutterDesktopMessengerRef messenger,
                                         const FlutterDesktopMessageResponseHandle* handle,
                                         const uint8_t* data, size_t data_length) {
  if (messenger == nullptr || handle == nullptr) return;
  std::lock_guard<std::mutex> lock(state().mutex);
  if (!IsLive(messenger->engine)) return;
  FlutterDesktopMessageResponseHandle* known = nullptr;
  // Matched by address among this engine's handles only; a handle from another engine is unknown
  // here.
  for (auto& candidate : messenger->engine->response_handles) {
    if (candidate.get() == handle) known = candidate.get();
  }
  if (known == nullptr) {
    // An unknown handle is dropped with no event.
    std::cerr << "A response was sent with an unknown response handle; it is dropped." << std::endl;
    return;
  }
  // A repeated answer is still recorded, but DeliverMessage only reads kResponseSent, so the first
  // answer is the one it reports.
  Event event = MakeEvent(known->answered ? EventKind::kResponseRepeated : EventKind::kResponseSent);
  event.channel = known->channel;
  event.id = known->id;
  if (data != nullptr && data_length > 0) event.bytes.assign(data, data + data_length);
  if (known->answered) {
    std::cerr << "The message on channel " << known->channel
              << " was answered more than once; the later answer is dropped." << std::endl;
  }
  known->answered = true;
  Record(std::move(event));
}

void FlutterDesktopMessengerSetCallback(FlutterDesktopMessengerRef messenger, const char* channel,
                                        FlutterDesktopMessageCallback callback, void* user_data) {
  if (messenger == nullptr || channel == nullptr) return;
  std::lock_guard<std::mutex> lock(state().mutex);
  if (!IsLive(messenger->engine)) return;
  auto& callbacks = messenger->engine->callbacks;
  // Recorded before the change; a null callback removes the channel's handler and any other
  // replaces it.
  Event event = MakeEvent(callback != nullptr ? EventKind::kHandlerSet : EventKind::kHandlerRemoved);
  event.channel = channel;
  Record(std::move(event));
  if (callback == nullptr) {
    callbacks.erase(channel);
  } else {
    callbacks[channel] = {callback, user_data};
  }
}

// ---- Test control ----

namespace engine_stub {

void Reset() {
  std::lock_guard<std::mutex> lock(state().mutex);
  State& s = state();
  // Engines are deleted without kEngineDestroyed events, and the event list is cleared just after
  // anyway.
  for (FlutterDesktopEngine* engine : s.engines) delete engine;
  s.engines.clear();
  s.events.clear();
  s.view_controllers = 0;
  s.next_id = 1;
  s.last_properties.reset();
  s.engine_create_fails = false;
  s.view_controller_create_fails = false;
  s.top_level_result.reset();
  s.view_window = nullptr;
  s.dpi = 96;
}

std::vector<Event> Events() {
  std::lock_guard<std::mutex> lock(state().mutex);
  // A copy, so tests can read it without holding the lock.
  return state().events;
}

std::vector<Event> EventsOfKind(EventKind kind) {
  std::lock_guard<std::mutex> lock(state().mutex);
  std::vector<Event> matching;
  for (const Event& event : state().events) {
    if (event.kind == kind) matching.push_back(event);
  }
  return matching;
}

void ClearEvents() {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().events.clear();
}

std::optional<EngineProperties> LastEngineProperties() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().last_properties;
}

int LiveEngineCount() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return static_cast<int>(state().engines.size());
}

int LiveViewControllerCount() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().view_controllers;
}

void SetEngineCreateFails(bool fails) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().engine_create_fails = fails;
}

void SetViewControllerCreateFails(bool fails) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().view_controller_create_fails = fails;
}

void SetTopLevelWindowProcResult(std::optional<LRESULT> result) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().top_level_result = result;
}

void SetViewWindow(HWND window) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().view_window = window;
}

void SetMonitorDpi(UINT dpi) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().dpi = dpi;
}

Delivery DeliverMessage(const std::string& channel, const std::vector<uint8_t>& message) {
  Delivery delivery;
  FlutterDesktopEngine* engine = nullptr;
  FlutterDesktopEngine::Callback callback{nullptr, nullptr};
  FlutterDesktopMessageResponseHandle* handle = nullptr;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    engine = NewestEngine();
    // With no engine nothing is recorded and the default Delivery comes back with no id.
    if (engine == nullptr) return delivery;
    auto found = engine->callbacks.find(channel);
    if (found != engine->callbacks.end()) callback = found->second;
    delivery.had_handler = callback.function != nullptr;
    delivery.id = state().next_id++;
    Event event = MakeEvent(EventKind::kMessageDelivered);
    event.channel = channel;
    event.bytes = message;
    event.id = delivery.id;
    Record(std::move(event));
    engine->response_handles.push_back(std::unique_ptr<FlutterDesktopMessageResponseHandle>(
        new FlutterDesktopMessageResponseHandle{delivery.id, channel}));
    handle = engine->response_handles.back().get();
  }
  if (callback.function != nullptr) {
    FlutterDesktopMessage platform_message = {};
    platform_message.struct_size = sizeof platform_message;
    platform_message.channel = channel.c_str();
    platform_message.message = message.empty() ? nullptr : message.data();
    platform_message.message_size = message.size();
    platform_message.response_handle = handle;
    // Called outside the lock, since the handler is expected to call
    // FlutterDesktopMessengerSendResponse, which takes it.
    callback.function(&engine->messenger, &platform_message, callback.user_data);
  } else {
    // Without a handler the message is answered at once with an empty response, so answered is
    // true with no bytes.
    FlutterDesktopMessengerSendResponse(&engine->messenger, handle, nullptr, 0);
  }
  std::lock_guard<std::mutex> lock(state().mutex);
  // Only responses sent before the callback returned are seen: a handler answering {1, 2} inside
  // it gives answered true and response {1, 2}; a later answer is not reported.
  for (const Event& event : state().events) {
    if (event.kind == EventKind::kResponseSent && event.id == delivery.id) {
      delivery.answered = true;
      delivery.response = event.bytes;
    }
  }
  return delivery;
}

bool AnswerHostMessage(int id, const std::vector<uint8_t>& reply) {
  FlutterDesktopEngine::PendingReply pending{};
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    bool found = false;
    // Searches every live engine; the entry is erased, so a second answer with the same id returns
    // false.
    for (FlutterDesktopEngine* engine : state().engines) {
      auto it = engine->pending_replies.find(id);
      if (it == engine->pending_replies.end()) continue;
      pending = it->second;
      engine->pending_replies.erase(it);
      found = true;
      break;
    }
    if (!found) return false;
    Event event = MakeEvent(EventKind::kReplyDelivered);
    event.channel = pending.channel;
    event.bytes = reply;
    event.id = id;
    Record(std::move(event));
  }
  // Run outside the lock; an empty reply is passed as a null pointer with size 0.
  pending.reply(reply.empty() ? nullptr : reply.data(), reply.size(), pending.user_data);
  return true;
}

bool FireNextFrame() {
  FlutterDesktopOnNextFrameCallback callback = nullptr;
  void* user_data = nullptr;
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    FlutterDesktopEngine* engine = NewestEngine();
    if (engine == nullptr || engine->next_frame == nullptr) return false;
    callback = engine->next_frame;
    user_data = engine->next_frame_user_data;
    // Cleared before the call, so the callback can set a new one without it being overwritten.
    engine->next_frame = nullptr;
    engine->next_frame_user_data = nullptr;
    Record(MakeEvent(EventKind::kNextFrameCallbackFired));
  }
  callback(user_data);
  return true;
}

}  // namespace engine_stub
