#ifndef RUNNER_FLUTTER_WINDOW_H_
#define RUNNER_FLUTTER_WINDOW_H_

#include <flutter/dart_project.h>
#include <flutter/flutter_view_controller.h>

#include <memory>

#include "win32_window.h"

// The top-level window that hosts the engine's view.
class FlutterWindow : public Win32Window {
 public:
  // Keeps its own copy of the project; the engine starts only in OnCreate.
  explicit FlutterWindow(const flutter::DartProject& project);
  virtual ~FlutterWindow();

 protected:
  bool OnCreate() override;
  void OnDestroy() override;
  LRESULT MessageHandler(HWND window, UINT const message, WPARAM const wparam,
                         LPARAM const lparam) noexcept override;

 private:
  flutter::DartProject project_;
  std::unique_ptr<flutter::FlutterViewController> flutter_controller_;
};

namespace flutter_window_internal {

// The minimum outer size for a window at `dpi`: 480 x 960 logical pixels in
// single precision, truncated, the height capped at the primary work area's.
POINT MinimumTrackSize(UINT dpi, bool have_work_area, LONG work_area_height);

}  // namespace flutter_window_internal

#endif  // RUNNER_FLUTTER_WINDOW_H_
