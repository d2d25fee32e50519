#include "flutter_window.h"

#include <optional>

#include "app_channel.h"
#include "generated_plugin_registrant.h"

namespace {

// Logical pixels; the same pair as the default window size
// (kDefaultWindowWidth, kDefaultWindowHeight in window_position.h).
constexpr float kMinimumWidth = 480.0f;
constexpr float kMinimumHeight = 960.0f;

}  // namespace

namespace flutter_window_internal {

POINT MinimumTrackSize(UINT dpi, bool have_work_area, LONG work_area_height) {
  float scale = static_cast<float>(dpi) / 96.0f;
  POINT size;
  size.x = static_cast<LONG>(kMinimumWidth * scale);
  size.y = static_cast<LONG>(kMinimumHeight * scale);
  // On a short screen the window must still fit; the width is never lowered.
  // Without a work area the full minimum stands rather than a zero height.
  if (have_work_area && size.y > work_area_height) {
    size.y = work_area_height;
  }
  return size;
}

}  // namespace flutter_window_internal

FlutterWindow::FlutterWindow(const flutter::DartProject& project) : project_(project) {}

FlutterWindow::~FlutterWindow() {}

bool FlutterWindow::OnCreate() {
  if (!Win32Window::OnCreate()) {
    return false;
  }

  RECT frame = GetClientArea();
  flutter_controller_ = std::make_unique<flutter::FlutterViewController>(
      frame.right - frame.left, frame.bottom - frame.top, project_);
  // Without an engine or a view there is nothing to show; the window stays
  // hidden and the caller gives up.
  if (!flutter_controller_->engine() || !flutter_controller_->view()) {
    return false;
  }
  RegisterPlugins(flutter_controller_->engine());
  SetChildContent(flutter_controller_->view()->GetNativeWindow());

  AppChannel::GetInstance()->Initialize(flutter_controller_.get());

  // Shown only once there is a frame to show, so the user never sees an
  // empty window.
  flutter_controller_->engine()->SetNextFrameCallback([this]() { this->Show(); });
  flutter_controller_->ForceRedraw();
  return true;
}

void FlutterWindow::OnDestroy() {
  if (flutter_controller_) {
    flutter_controller_ = nullptr;
  }
  Win32Window::OnDestroy();
}

LRESULT FlutterWindow::MessageHandler(HWND hwnd, UINT const message, WPARAM const wparam,
                                      LPARAM const lparam) noexcept {
  if (message == WM_GETMINMAXINFO) {
    MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lparam);
    RECT workAreaRect = {0, 0, 0, 0};
    BOOL have_work_area = SystemParametersInfoW(SPI_GETWORKAREA, 0, &workAreaRect, 0);
    info->ptMinTrackSize = flutter_window_internal::MinimumTrackSize(
        GetDpiForWindow(hwnd), have_work_area != FALSE, workAreaRect.bottom - workAreaRect.top);
    return 0;
  }

  // The engine sees every other message first.
  if (flutter_controller_) {
    std::optional<LRESULT> result =
        flutter_controller_->HandleTopLevelWindowProc(hwnd, message, wparam, lparam);
    if (result) {
      return *result;
    }
  }

  switch (message) {
    case WM_FONTCHANGE:
      if (flutter_controller_) {
        flutter_controller_->engine()->ReloadSystemFonts();
      }
      break;
  }

  return Win32Window::MessageHandler(hwnd, message, wparam, lparam);
}
