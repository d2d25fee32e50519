/*
 * Creates an engine, gives its native engine to a new native view controller, and keeps the view
 * that controller shows. The native controller takes over the native engine, so the engine object
 * only relinquishes it. When the controller fails to be created or is destroyed, the engine object
 * is detached and never destroys the native engine itself.
 */
#include "flutter/flutter_view_controller.h"

#include <iostream>

namespace flutter {

FlutterViewController::FlutterViewController(int width, int height, const DartProject& project)
    : engine_(std::make_unique<FlutterEngine>(project)) {
  // engine_ can still reach the native engine after this, but its destructor no longer destroys
  // it.
  FlutterDesktopEngineRef native_engine = engine_->RelinquishEngine();
  if (native_engine != nullptr) {
    controller_ = FlutterDesktopViewControllerCreate(width, height, native_engine);
  }
  if (controller_ == nullptr) {
    // The library destroyed the engine it was handed; the engine object must
    // not reach it any more.
    engine_->DetachEngine();
    std::cerr << "Failed to create view controller." << std::endl;
    return;
  }
  FlutterDesktopViewRef native_view = FlutterDesktopViewControllerGetView(controller_);
  if (native_view != nullptr) view_ = std::make_unique<FlutterView>(native_view);
}

FlutterViewController::~FlutterViewController() {
  if (controller_ != nullptr) FlutterDesktopViewControllerDestroy(controller_);
  // The native engine went with the native controller.
  if (engine_) engine_->DetachEngine();
  // The view is dropped before the engine, and both only after the native controller is gone.
  view_.reset();
  engine_.reset();
}

void FlutterViewController::ForceRedraw() {
  if (controller_ != nullptr) FlutterDesktopViewControllerForceRedraw(controller_);
}

std::optional<LRESULT> FlutterViewController::HandleTopLevelWindowProc(HWND hwnd, UINT message,
                                                                       WPARAM wparam,
                                                                       LPARAM lparam) {
  // Without a controller nothing is handled, and std::nullopt reports the message as not handled.
  if (controller_ == nullptr) return std::nullopt;
  LRESULT result = 0;
  if (FlutterDesktopViewControllerHandleTopLevelWindowProc(controller_, hwnd, message, wparam,
                                                           lparam, &result)) {
    return result;
  }
  return std::nullopt;
}

}  // namespace flutter
