/*
 * Wraps a native engine created from a DartProject, owning it until RelinquishEngine or
 * DetachEngine gives that up, and exposes its messenger, plugin registrars and next-frame
 * callback. Most calls check engine_ first, so they do nothing when creation failed or the engine
 * was detached.
 */
#include "flutter/flutter_engine.h"

#include <iostream>
#include <vector>

#include "binary_messenger_impl.h"

namespace flutter {

FlutterEngine::FlutterEngine(const DartProject& project) {
  const std::vector<std::string>& arguments = project.dart_entrypoint_arguments();
  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  // argv and properties borrow pointers into the project's strings, and both are local to this
  // constructor.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());

  FlutterDesktopEngineProperties properties = {};
  properties.assets_path = project.assets_path().c_str();
  properties.icu_data_path = project.icu_data_path().c_str();
  properties.aot_library_path = project.aot_library_path().c_str();
  properties.dart_entrypoint = project.dart_entrypoint().c_str();
  properties.dart_entrypoint_argc = static_cast<int>(argv.size());
  properties.dart_entrypoint_argv = argv.empty() ? nullptr : argv.data();

  engine_ = FlutterDesktopEngineCreate(&properties);
  if (engine_ != nullptr) {
    messenger_ = std::make_unique<BinaryMessengerImpl>(FlutterDesktopEngineGetMessenger(engine_));
  }
}

FlutterEngine::~FlutterEngine() {
  // After RelinquishEngine or DetachEngine owns_engine_ is false, so the native engine is left to
  // whoever took it.
  if (engine_ != nullptr && owns_engine_) FlutterDesktopEngineDestroy(engine_);
}

FlutterDesktopPluginRegistrarRef FlutterEngine::GetRegistrarForPlugin(
    const std::string& plugin_name) {
  if (engine_ == nullptr) {
    std::cerr << "Cannot get plugin registrar on an engine that isn't running; call Run first."
              << std::endl;
    return nullptr;
  }
  return FlutterDesktopEngineGetPluginRegistrar(engine_, plugin_name.c_str());
}

void FlutterEngine::SetNextFrameCallback(std::function<void()> callback) {
  if (engine_ == nullptr) return;
  next_frame_callback_ = std::move(callback);
  // The engine receives this as user data, and OnNextFrame reads next_frame_callback_ back from
  // this object.
  FlutterDesktopEngineSetNextFrameCallback(engine_, &FlutterEngine::OnNextFrame, this);
}

void FlutterEngine::OnNextFrame(void* user_data) {
  auto* self = static_cast<FlutterEngine*>(user_data);
  // Dropped before it runs, so a callback may set the next one.
  std::function<void()> callback = std::move(self->next_frame_callback_);
  // A moved-from std::function is left in an unspecified state; setting it to null makes sure the
  // slot is empty before the callback runs.
  self->next_frame_callback_ = nullptr;
  if (callback) callback();
}

void FlutterEngine::ReloadSystemFonts() {
  if (engine_ != nullptr) FlutterDesktopEngineReloadSystemFonts(engine_);
}

FlutterDesktopEngineRef FlutterEngine::RelinquishEngine() {
  // engine_ is kept, so the messenger and the other calls go on working; only the destructor stops
  // destroying it.
  owns_engine_ = false;
  return engine_;
}

void FlutterEngine::DetachEngine() {
  engine_ = nullptr;
  owns_engine_ = false;
  messenger_.reset();
  next_frame_callback_ = nullptr;
}

}  // namespace flutter
