#ifndef VELMORA_PLATFORM_ENGINE_SRC_ENGINE_INTERNAL_H_
#define VELMORA_PLATFORM_ENGINE_SRC_ENGINE_INTERNAL_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "dart_side_link.h"
#include "flutter_windows.h"

struct FlutterDesktopMessenger {
  FlutterDesktopEngine* engine;
};

struct FlutterDesktopPluginRegistrar {
  FlutterDesktopEngine* engine;
};

struct FlutterDesktopMessageResponseHandle {
  uint64_t client_id;  // the Dart-side client's id of the message; 0 when none
  std::string channel;
  bool answered = false;
};

struct FlutterDesktopView {
  HWND hwnd = nullptr;
  FlutterDesktopViewController* controller = nullptr;
};

struct FlutterDesktopViewController {
  FlutterDesktopEngine* engine = nullptr;
  HWND holder = nullptr;  // hidden parent of the view until the host adopts it
  FlutterDesktopView view;
};

struct FlutterDesktopEngine {
  struct Handler {
    FlutterDesktopMessageCallback callback;
    void* user_data;
  };
  struct PendingReply {
    FlutterDesktopBinaryReply reply;
    void* user_data;
  };

  std::wstring assets_path, icu_data_path, aot_library_path;
  std::string entrypoint;
  std::vector<std::string> arguments;

  FlutterDesktopMessenger messenger{this};
  std::map<std::string, std::unique_ptr<FlutterDesktopPluginRegistrar>> registrars;
  std::map<std::string, Handler> handlers;

  FlutterDesktopOnNextFrameCallback next_frame_callback = nullptr;
  void* next_frame_user_data = nullptr;
  bool first_frame_drawn = false;

  DWORD ui_thread = 0;
  HWND dispatch_window = nullptr;  // message-only: runs queued work on the UI thread
  std::mutex queue_mutex;
  std::deque<std::function<void()>> queue;

  std::unique_ptr<velmora_engine::DartSideLink> link;

  // Handles stay allocated until the engine goes, so that a late or repeated
  // answer is recognised instead of touching freed memory. An answer may come
  // from any thread.
  std::mutex handles_mutex;
  std::vector<std::unique_ptr<FlutterDesktopMessageResponseHandle>> handles;
  std::unordered_set<const FlutterDesktopMessageResponseHandle*> known_handles;

  std::map<int64_t, PendingReply> pending_replies;  // guarded by queue_mutex
  int64_t next_reply_id = 1;

  std::map<UINT, LRESULT> claimed_messages;
  HWND top_level_window = nullptr;
  FlutterDesktopViewController* controller = nullptr;
};

namespace velmora_engine {

// Writes one event line to the Dart side, if there is one.
void Emit(FlutterDesktopEngine* engine, const std::string& json);
// Runs work on the engine's UI thread, in the order posted.
void PostToUi(FlutterDesktopEngine* engine, std::function<void()> work);
// A frame was drawn: the next-frame callback, then the first-frame event.
void OnFrameDrawn(FlutterDesktopEngine* engine);

std::string JsonString(const std::string& text);
std::string HexEncode(const uint8_t* data, size_t size);
bool HexDecode(const std::string& hex, std::vector<uint8_t>* out);
// The engine's one UTF-16 to UTF-8 converter (engine.cc says how it treats
// unpaired surrogates).
std::string Utf8FromWide(const std::wstring& text);
// This DLL's own module: its window classes are registered with it.
HINSTANCE ThisModule();

// Lines from the Dart side; runs on the link's reader thread.
void HandleClientLine(FlutterDesktopEngine* engine, const std::string& line);

}  // namespace velmora_engine

#endif  // VELMORA_PLATFORM_ENGINE_SRC_ENGINE_INTERNAL_H_
