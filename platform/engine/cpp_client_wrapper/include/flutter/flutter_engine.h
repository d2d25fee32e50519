#ifndef VELMORA_FLUTTER_FLUTTER_ENGINE_H_
#define VELMORA_FLUTTER_FLUTTER_ENGINE_H_

#include <flutter_windows.h>

#include <functional>
#include <memory>
#include <string>

#include "binary_messenger.h"
#include "dart_project.h"
#include "plugin_registry.h"

namespace flutter {

// One engine started from a project. The engine runs from construction when
// the library can start it; otherwise the object holds no native engine and
// its operations do nothing (GetRegistrarForPlugin says so on stderr).
class FlutterEngine : public PluginRegistry {
 public:
  explicit FlutterEngine(const DartProject& project);
  ~FlutterEngine() override;

  FlutterEngine(const FlutterEngine&) = delete;
  FlutterEngine& operator=(const FlutterEngine&) = delete;

  FlutterDesktopPluginRegistrarRef GetRegistrarForPlugin(const std::string& plugin_name) override;

  // Null when there is no native engine. Lives as long as this object.
  BinaryMessenger* messenger() { return messenger_.get(); }

  // Runs callback once, after the next frame; a later call replaces a
  // callback still waiting.
  void SetNextFrameCallback(std::function<void()> callback);

  void ReloadSystemFonts();

 private:
  friend class FlutterViewController;

  // The view controller takes the native engine over and destroys it.
  FlutterDesktopEngineRef RelinquishEngine();
  // The native engine is gone (destroyed by whoever owned it).
  void DetachEngine();

  static void OnNextFrame(void* user_data);

  FlutterDesktopEngineRef engine_ = nullptr;
  bool owns_engine_ = true;
  std::unique_ptr<BinaryMessenger> messenger_;
  std::function<void()> next_frame_callback_;
};

}  // namespace flutter

#endif  // VELMORA_FLUTTER_FLUTTER_ENGINE_H_
