/*
 * Implements the engine's C API without a renderer. Each engine call becomes a JSON event line
 * written to an optional Dart-side client over DartSideLink, and lines from that client are
 * handled by HandleClientLine. Work for the UI thread is queued in engine->queue and run by a
 * message-only dispatch window created on the thread that called FlutterDesktopEngineCreate, one
 * item per wake-up message. Messages sent with a reply are kept in pending_replies under an
 * increasing id until the client replies or goes away. Payloads travel as hex, and strings pass
 * through JsonString.
 */
#include <cstdio>
#include <cstdlib>

#include "engine_internal.h"

using velmora_engine::Emit;
using velmora_engine::HexEncode;
using velmora_engine::JsonString;
using velmora_engine::PostToUi;

namespace velmora_engine {

namespace {

// The dispatch window's private wake-up message; values from WM_APP upward are left for
// applications.
constexpr UINT kRunQueued = WM_APP + 1;
constexpr wchar_t kDispatchClass[] = L"VelmoraEngineDispatch";

// Runs on the thread that owns the dispatch window. The engine pointer comes from GWLP_USERDATA,
// which is set right after the window is created, so a wake-up that finds it null is ignored.
LRESULT CALLBACK DispatchProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunQueued) {
    auto* engine =
        reinterpret_cast<FlutterDesktopEngine*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (engine == nullptr) return 0;
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> lock(engine->queue_mutex);
      if (engine->queue.empty()) return 0;
      // The item is taken out under the lock but run outside it, so the work may call PostToUi
      // without blocking on queue_mutex.
      work = std::move(engine->queue.front());
      engine->queue.pop_front();
    }
    work();
    // One wake-up message at a time keeps a long queue clear of the thread's
    // posted-message limit; posting after the work keeps what the work posted
    // ahead of the next item.
    bool more;
    {
      std::lock_guard<std::mutex> lock(engine->queue_mutex);
      more = !engine->queue.empty();
    }
    if (more) PostMessageW(hwnd, kRunQueued, 0, 0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND CreateDispatchWindow(FlutterDesktopEngine* engine) {
  // The class is registered once per process through a static initializer. If registration fails,
  // every later call returns null.
  static const bool registered = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DispatchProc;
    window_class.hInstance = ThisModule();
    window_class.lpszClassName = kDispatchClass;
    return RegisterClassW(&window_class) != 0;
  }();
  if (!registered) return nullptr;
  // HWND_MESSAGE makes a message-only window: it is never shown and only handles messages sent or
  // posted to it.
  HWND hwnd = CreateWindowExW(0, kDispatchClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              ThisModule(), nullptr);
  if (hwnd != nullptr) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(engine));
  }
  return hwnd;
}

bool IsDirectory(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string GetEnvironment(const char* name) {
  char buffer[256];
  // The call returns the length copied, or the size needed when the buffer is too small, so values
  // of 256 bytes or more are treated as unset.
  DWORD n = GetEnvironmentVariableA(name, buffer, sizeof(buffer));
  if (n == 0 || n >= sizeof(buffer)) return std::string();
  return std::string(buffer, n);
}

void ReportToStderr(const std::string& text) {
  std::fprintf(stderr, "velmora engine: %s\n", text.c_str());
  std::fflush(stderr);
}

// The client is gone: whatever waits for its reply gets "not implemented".
void AnswerPendingReplies(FlutterDesktopEngine* engine) {
  // The map is swapped out under the lock, so each reply is taken once even if a reply line
  // arrives at the same time. The callbacks then run on the UI thread with zero bytes.
  std::map<int64_t, FlutterDesktopEngine::PendingReply> pending;
  {
    std::lock_guard<std::mutex> lock(engine->queue_mutex);
    pending.swap(engine->pending_replies);
  }
  for (const auto& entry : pending) {
    FlutterDesktopEngine::PendingReply reply = entry.second;
    PostToUi(engine, [reply] { reply.reply(nullptr, 0, reply.user_data); });
  }
}

void ConnectDartSide(FlutterDesktopEngine* engine) {
  // The Dart side is optional: without VELMORA_DART_SIDE the link stays null and Emit drops every
  // event.
  std::string address = GetEnvironment("VELMORA_DART_SIDE");
  if (address.empty()) return;
  unsigned short port = 0;
  if (!DartSideLink::ParseAddress(address, &port)) {
    ReportToStderr("VELMORA_DART_SIDE accepts only 127.0.0.1:<port>; the Dart side stays off");
    return;
  }
  // Both callbacks run on the link's reader thread with the raw engine pointer, which is why the
  // link is closed before the engine is freed.
  engine->link = DartSideLink::Connect(
      port, [engine](const std::string& line) { HandleClientLine(engine, line); },
      [engine] { AnswerPendingReplies(engine); });
  if (!engine->link) {
    ReportToStderr("cannot reach the Dart side at " + address + "; it stays off");
  }
}

}  // namespace

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  // Finds the module that contains this function without raising its reference count, so there is
  // nothing to free.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

void Emit(FlutterDesktopEngine* engine, const std::string& json) {
  // Without a link, events are dropped silently.
  if (engine->link) engine->link->WriteLine(json);
}

// Called from the reader thread as well as the UI thread. Only the push that makes the queue
// non-empty posts a wake-up, and DispatchProc reposts while items remain, so one wake-up is in
// flight at a time.
void PostToUi(FlutterDesktopEngine* engine, std::function<void()> work) {
  bool was_empty;
  {
    std::lock_guard<std::mutex> lock(engine->queue_mutex);
    was_empty = engine->queue.empty();
    engine->queue.push_back(std::move(work));
  }
  if (was_empty) PostMessageW(engine->dispatch_window, kRunQueued, 0, 0);
}

// Called when a frame has been drawn. The next-frame callback is one-shot, and the first-frame
// event is emitted only once per engine.
void OnFrameDrawn(FlutterDesktopEngine* engine) {
  FlutterDesktopOnNextFrameCallback callback = engine->next_frame_callback;
  void* user_data = engine->next_frame_user_data;
  // Cleared first: the callback may set the next one.
  engine->next_frame_callback = nullptr;
  engine->next_frame_user_data = nullptr;
  if (callback != nullptr) callback(user_data);
  if (!engine->first_frame_drawn) {
    engine->first_frame_drawn = true;
    Emit(engine, R"({"event":"first-frame"})");
  }
}

std::string JsonString(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x80) {
      // Non-ASCII goes out escaped byte by byte unless it is well-formed UTF-8.
      size_t length = 0;
      // Lead bytes 0xC0, 0xC1 and 0xF5 upward get no length, so they fall to the escape branch, as
      // do stray continuation bytes.
      if (c >= 0xC2 && c <= 0xDF) length = 2;
      else if (c >= 0xE0 && c <= 0xEF) length = 3;
      else if (c >= 0xF0 && c <= 0xF4) length = 4;
      bool valid = length > 0 && i + length <= text.size();
      for (size_t k = 1; valid && k < length; ++k) {
        valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
      }
      if (valid) {
        out.append(text, i, length);
        // Skips the continuation bytes; the loop's own increment covers the last one.
        i += length - 1;
      } else {
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
      }
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

// Lowercase, two digits per byte, high nibble first: bytes 0x0A 0xFF give "0aff".
std::string HexEncode(const uint8_t* data, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kHex[data[i] >> 4]);
    out.push_back(kHex[data[i] & 15]);
  }
  return out;
}

bool HexDecode(const std::string& hex, std::vector<uint8_t>* out) {
  // An odd length can't be whole bytes. Digits of either case are accepted. out is cleared first,
  // so on a bad digit it holds only the bytes decoded before that digit.
  if (hex.size() % 2 != 0) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out->clear();
  out->reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out->push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return true;
}

// The paths only go into reports for the Dart side, which must be UTF-8: an
// unpaired surrogate becomes U+FFFD there rather than emptying the whole path
// (no WC_ERR_INVALID_CHARS), so the rest of the path still shows.
std::string Utf8FromWide(const std::wstring& text) {
  // The first call measures the UTF-8 length; the second writes into a buffer of exactly that
  // size.
  if (text.empty()) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size,
                      nullptr, nullptr);
  return out;
}

void Report(const std::string& text) { ReportToStderr(text); }

}  // namespace velmora_engine

// ---- Engine ----

FlutterDesktopEngineRef FlutterDesktopEngineCreate(const FlutterDesktopEngineProperties* properties) {
  // assets_path is required and must name an existing directory. The other paths may be null; they
  // then stay empty.
  if (properties == nullptr || properties->assets_path == nullptr) return nullptr;
  // A real engine refuses to start without its assets.
  if (!velmora_engine::IsDirectory(properties->assets_path)) return nullptr;

  auto engine = std::make_unique<FlutterDesktopEngine>();
  engine->assets_path = properties->assets_path;
  if (properties->icu_data_path != nullptr) engine->icu_data_path = properties->icu_data_path;
  if (properties->aot_library_path != nullptr) engine->aot_library_path = properties->aot_library_path;
  if (properties->dart_entrypoint != nullptr) engine->entrypoint = properties->dart_entrypoint;
  // argv is read only when it is non-null, and a null entry becomes an empty argument, so argc
  // arguments are kept in that case.
  if (properties->dart_entrypoint_argv != nullptr) {
    for (int i = 0; i < properties->dart_entrypoint_argc; ++i) {
      const char* argument = properties->dart_entrypoint_argv[i];
      engine->arguments.emplace_back(argument != nullptr ? argument : "");
    }
  }
  // The creating thread becomes the UI thread: the dispatch window belongs to it, so queued work
  // runs only while that thread pumps messages.
  engine->ui_thread = GetCurrentThreadId();
  engine->dispatch_window = velmora_engine::CreateDispatchWindow(engine.get());
  // On failure, the unique_ptr frees the engine before any link is made.
  if (engine->dispatch_window == nullptr) return nullptr;

  // Connecting comes before the engine-created event so that event can reach the client. It may
  // block for about five seconds of retries.
  velmora_engine::ConnectDartSide(engine.get());

  std::string event = R"({"event":"engine-created","assetsPath":)" +
                      JsonString(velmora_engine::Utf8FromWide(engine->assets_path)) +
                      R"(,"icuDataPath":)" +
                      JsonString(velmora_engine::Utf8FromWide(engine->icu_data_path)) +
                      R"(,"aotLibraryPath":)" +
                      JsonString(velmora_engine::Utf8FromWide(engine->aot_library_path)) +
                      R"(,"entrypoint":)" + JsonString(engine->entrypoint) + R"(,"arguments":[)";
  for (size_t i = 0; i < engine->arguments.size(); ++i) {
    const std::string& argument = engine->arguments[i];
    if (i > 0) event += ",";
    // Arguments go out hex-encoded because they are raw bytes that need not be UTF-8.
    event += "\"" +
             HexEncode(reinterpret_cast<const uint8_t*>(argument.data()), argument.size()) + "\"";
  }
  event += "]}";
  Emit(engine.get(), event);
  // Ownership passes to the caller, who frees the engine with FlutterDesktopEngineDestroy.
  return engine.release();
}

bool FlutterDesktopEngineDestroy(FlutterDesktopEngineRef engine) {
  if (engine == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(engine->handles_mutex);
    // Unanswered handles are only reported to stderr; their messages receive no response event
    // from here.
    for (const auto& handle : engine->handles) {
      if (!handle->answered) {
        velmora_engine::Report("the message on channel \"" + handle->channel +
                               "\" was never answered");
      }
    }
  }
  // Emitted before Close so the shutdown line is still written to the client.
  Emit(engine, R"({"event":"engine-shutdown"})");
  // The reader thread posts to the dispatch window: stop it before that goes.
  if (engine->link) engine->link->Close();
  DestroyWindow(engine->dispatch_window);
  engine->dispatch_window = nullptr;
  // The reader has already been joined by Close; destroying the link closes the socket and ends
  // its Winsock use.
  engine->link.reset();
  delete engine;
  return true;
}

FlutterDesktopPluginRegistrarRef FlutterDesktopEngineGetPluginRegistrar(FlutterDesktopEngineRef engine,
                                                                        const char* plugin_name) {
  if (engine == nullptr) return nullptr;
  std::string name = plugin_name != nullptr ? plugin_name : "";
  Emit(engine, R"({"event":"registrar","name":)" + JsonString(name) + "}");
  // The engine keeps one registrar per name. A repeated name returns the same pointer, and each
  // call still emits a registrar event.
  auto& registrar = engine->registrars[name];
  if (!registrar) registrar.reset(new FlutterDesktopPluginRegistrar{engine});
  return registrar.get();
}

FlutterDesktopMessengerRef FlutterDesktopEngineGetMessenger(FlutterDesktopEngineRef engine) {
  return engine != nullptr ? &engine->messenger : nullptr;
}

void FlutterDesktopEngineReloadSystemFonts(FlutterDesktopEngineRef engine) {
  if (engine == nullptr) return;
  Emit(engine, R"({"event":"fonts-reloaded"})");
}

void FlutterDesktopEngineSetNextFrameCallback(FlutterDesktopEngineRef engine,
                                              FlutterDesktopOnNextFrameCallback callback,
                                              void* user_data) {
  if (engine == nullptr) return;
  engine->next_frame_callback = callback;
  engine->next_frame_user_data = user_data;
}

// ---- Plugin registrar ----

FlutterDesktopMessengerRef FlutterDesktopPluginRegistrarGetMessenger(
    FlutterDesktopPluginRegistrarRef registrar) {
  return registrar != nullptr ? &registrar->engine->messenger : nullptr;
}

// ---- Messenger ----

bool FlutterDesktopMessengerSend(FlutterDesktopMessengerRef messenger, const char* channel,
                                 const uint8_t* message, size_t message_size) {
  return FlutterDesktopMessengerSendWithReply(messenger, channel, message, message_size, nullptr,
                                              nullptr);
}

bool FlutterDesktopMessengerSendWithReply(FlutterDesktopMessengerRef messenger, const char* channel,
                                          const uint8_t* message, size_t message_size,
                                          FlutterDesktopBinaryReply reply, void* user_data) {
  // A null message is allowed only with zero size.
  if (messenger == nullptr || channel == nullptr || (message == nullptr && message_size != 0)) {
    return false;
  }
  FlutterDesktopEngine* engine = messenger->engine;
  std::string event = R"({"event":"message","channel":)" + JsonString(channel) +
                      R"(,"data":")" + HexEncode(message, message_size) + "\"";
  if (reply != nullptr) {
    // With no open link the message can't be answered by a client, so the reply is called later on
    // the UI thread with zero bytes, and the call still returns true.
    if (!engine->link || !engine->link->IsOpen()) {
      // Nobody on the Dart side listens: the answer is "not implemented".
      PostToUi(engine, [reply, user_data] { reply(nullptr, 0, user_data); });
      return true;
    }
    int64_t id;
    {
      std::lock_guard<std::mutex> lock(engine->queue_mutex);
      // Ids come from next_reply_id, incremented under queue_mutex, so concurrent senders get
      // distinct ids that a reply line can name.
      id = engine->next_reply_id++;
      engine->pending_replies[id] = {reply, user_data};
    }
    event += R"(,"replyId":)" + std::to_string(id);
  }
  event += "}";
  Emit(engine, event);
  // The client may have gone meanwhile; then its reply will never come.
  if (reply != nullptr && !engine->link->IsOpen()) velmora_engine::AnswerPendingReplies(engine);
  return true;
}

void FlutterDesktopMessengerSendResponse(FlutterDesktopMessengerRef messenger,
                                         const FlutterDesktopMessageResponseHandle* handle,
                                         const uint8_t* data, size_t data_length) {
  if (messenger == nullptr || handle == nullptr) {
    velmora_engine::Report("a response was sent without a messenger or response handle");
    return;
  }
  FlutterDesktopEngine* engine = messenger->engine;
  uint64_t client_id = 0;
  {
    std::lock_guard<std::mutex> lock(engine->handles_mutex);
    // The handle is checked against known_handles before it is dereferenced, so an unknown pointer
    // is reported instead of read.
    if (engine->known_handles.count(handle) == 0) {
      velmora_engine::Report("a response was sent for an unknown response handle");
      return;
    }
    // Handles in known_handles were created non-const by Deliver, so dropping const here to mark
    // one answered is valid.
    auto* own = const_cast<FlutterDesktopMessageResponseHandle*>(handle);
    if (own->answered) {
      velmora_engine::Report("the message on channel \"" + own->channel +
                             "\" was answered more than once; the extra answer is dropped");
      return;
    }
    own->answered = true;
    client_id = own->client_id;
  }
  // A null buffer is treated as an empty answer, whatever length was passed.
  if (data == nullptr) data_length = 0;
  if (client_id != 0) {
    Emit(engine, R"({"event":"response","id":)" + std::to_string(client_id) +
                     R"(,"data":")" + HexEncode(data, data_length) + "\"}");
  }
}

void FlutterDesktopMessengerSetCallback(FlutterDesktopMessengerRef messenger, const char* channel,
                                        FlutterDesktopMessageCallback callback, void* user_data) {
  if (messenger == nullptr || channel == nullptr) return;
  FlutterDesktopEngine* engine = messenger->engine;
  if (callback == nullptr) {
    // Removing a channel that has no callback still emits a handler-removed event.
    engine->handlers.erase(channel);
    Emit(engine, R"({"event":"handler-removed","channel":)" + JsonString(channel) + "}");
    return;
  }
  // A later call for the same channel replaces the earlier callback and user data.
  engine->handlers[channel] = {callback, user_data};
  Emit(engine, R"({"event":"handler-set","channel":)" + JsonString(channel) + "}");
}
