#include "win32_window.h"

#include <dwmapi.h>

#include <cmath>
#include <cstdint>

#include "flutter_windows.h"

namespace {

// Title-bar attribute of Windows 10 20H1 and later.
constexpr DWORD kUseImmersiveDarkMode = 20;

constexpr const wchar_t kWindowClassName[] = L"FLUTTER_RUNNER_WIN32_WINDOW";

constexpr int kApplicationIconId = 101;

constexpr const wchar_t kThemeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kThemeValue[] = L"AppsUseLightTheme";

// Live Win32Window objects; the class is unregistered when it drops to 0.
// Only the UI thread touches it.
int g_active_window_count = 0;

// A damaged position file can carry any value, and a cast of an out-of-range
// double to int is undefined: clamp instead. The low end stops one above
// INT32_MIN, which means "not stored" in the position file and CW_USEDEFAULT
// to CreateWindowExW.
int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  if (value >= static_cast<double>(INT32_MAX)) {
    return INT32_MAX;
  }
  if (value <= static_cast<double>(INT32_MIN + 1)) {
    return INT32_MIN + 1;
  }
  return static_cast<int32_t>(value);
}

// The product truncated toward zero, or nothing when it does not fit the
// range that TruncateToInt32 keeps.
bool ScaleExactly(int32_t source, double scale_factor, int64_t* result) {
  const double product = std::trunc(static_cast<double>(source) * scale_factor);
  if (!(product >= static_cast<double>(INT32_MIN + 1) &&
        product <= static_cast<double>(INT32_MAX))) {
    return false;
  }
  *result = static_cast<int64_t>(product);
  return true;
}

bool FitsInt32(int64_t value) {
  return value >= INT32_MIN && value <= INT32_MAX;
}

}  // namespace

namespace win32_window_internal {

SetWindowAttributeFunction g_set_window_attribute = &DwmSetWindowAttribute;

int Scale(int source, double scale_factor) {
  return TruncateToInt32(static_cast<double>(source) * scale_factor);
}

bool ScaleRect(const Win32Window::Point& origin, const Win32Window::Size& size,
               double scale_factor, RECT* rect) {
  int64_t x, y, width, height;
  if (!ScaleExactly(origin.x, scale_factor, &x) ||
      !ScaleExactly(origin.y, scale_factor, &y) ||
      !ScaleExactly(size.width, scale_factor, &width) ||
      !ScaleExactly(size.height, scale_factor, &height) ||
      !FitsInt32(x + width) || !FitsInt32(y + height)) {
    return false;
  }
  rect->left = static_cast<LONG>(x);
  rect->top = static_cast<LONG>(y);
  rect->right = static_cast<LONG>(x + width);
  rect->bottom = static_cast<LONG>(y + height);
  return true;
}

WindowPosition PositionFromRect(const RECT& rect, UINT dpi) {
  // A DPI of 0 means the query failed; the window is then at 96.
  const float scale = static_cast<float>(dpi == 0 ? 96 : dpi) / 96.0f;
  const int64_t width = static_cast<int64_t>(rect.right) - rect.left;
  const int64_t height = static_cast<int64_t>(rect.bottom) - rect.top;
  WindowPosition position;
  position.x = TruncateToInt32(static_cast<float>(rect.left) / scale);
  position.y = TruncateToInt32(static_cast<float>(rect.top) / scale);
  position.width = TruncateToInt32(static_cast<float>(width) / scale);
  position.height = TruncateToInt32(static_cast<float>(height) / scale);
  return position;
}

bool GetRectToSave(HWND window, RECT* rect) {
  if (!IsIconic(window)) {
    return GetWindowRect(window, rect) != FALSE;
  }
  // A minimized window's rectangle is the system's parking spot far off
  // screen; saving it would reopen the window where nobody can see it.
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof(placement);
  if (!GetWindowPlacement(window, &placement)) {
    return false;
  }
  RECT normal = placement.rcNormalPosition;
  // The restored rectangle is in work-area coordinates, except for tool
  // windows.
  if (!(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST),
                        &info)) {
      OffsetRect(&normal, info.rcWork.left - info.rcMonitor.left,
                 info.rcWork.top - info.rcMonitor.top);
    }
  }
  *rect = normal;
  return true;
}

void EnableFullDpiSupportIfAvailable(HWND window) {
  // The program imports User32, so it is loaded for as long as the program
  // runs: look it up rather than load and free it.
  HMODULE user32_module = GetModuleHandleW(L"user32.dll");
  if (!user32_module) {
    return;
  }
  using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);
  auto enable_non_client_dpi_scaling =
      reinterpret_cast<EnableNonClientDpiScalingFunction>(reinterpret_cast<void*>(
          GetProcAddress(user32_module, "EnableNonClientDpiScaling")));
  if (enable_non_client_dpi_scaling != nullptr) {
    enable_non_client_dpi_scaling(window);
  }
}

}  // namespace win32_window_internal

namespace {

// DPI over 96 of the monitor nearest the logical origin as it stands.
double ScaleFactorAt(const Win32Window::Point& origin) {
  const POINT target_point = {static_cast<LONG>(origin.x),
                              static_cast<LONG>(origin.y)};
  HMONITOR monitor = MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
  UINT dpi = FlutterDesktopGetDpiForMonitor(monitor);
  if (dpi == 0) {
    dpi = 96;
  }
  return dpi / 96.0;
}

}  // namespace

// Registers the window class on the first window creation and unregisters it
// when the last Win32Window object goes. One per process, never freed.
class WindowClassRegistrar {
 public:
  ~WindowClassRegistrar() = default;

  static WindowClassRegistrar* GetInstance() {
    if (!instance_) {
      instance_ = new WindowClassRegistrar();
    }
    return instance_;
  }

  // Registers the class if needed; always returns its name.
  const wchar_t* GetWindowClass();

  void UnregisterWindowClass();

 private:
  WindowClassRegistrar() = default;

  static WindowClassRegistrar* instance_;

  bool class_registered_ = false;
};

WindowClassRegistrar* WindowClassRegistrar::instance_ = nullptr;

const wchar_t* WindowClassRegistrar::GetWindowClass() {
  if (!class_registered_) {
    WNDCLASSW window_class = {};
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClassName;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.cbClsExtra = 0;
    window_class.cbWndExtra = 0;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hIcon =
        LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(kApplicationIconId));
    window_class.hbrBackground = nullptr;
    window_class.lpszMenuName = nullptr;
    window_class.lpfnWndProc = Win32Window::WndProc;
    RegisterClassW(&window_class);
    class_registered_ = true;
  }
  return kWindowClassName;
}

void WindowClassRegistrar::UnregisterWindowClass() {
  UnregisterClassW(kWindowClassName, nullptr);
  class_registered_ = false;
}

Win32Window::Win32Window() { ++g_active_window_count; }

Win32Window::~Win32Window() {
  --g_active_window_count;
  Destroy();
}

bool Win32Window::Create(const std::wstring& title, const Point& origin,
                         const Size& size) {
  Destroy();

  const wchar_t* window_class =
      WindowClassRegistrar::GetInstance()->GetWindowClass();

  // A rectangle whose edges do not fit 32 bits once scaled (a damaged
  // position file) leaves the window without a usable client area, and the
  // failed start would save it again: open where nothing was stored instead.
  RECT physical;
  double scale_factor = ScaleFactorAt(origin);
  if (!win32_window_internal::ScaleRect(origin, size, scale_factor, &physical)) {
    const Point default_origin(kDefaultWindowX, kDefaultWindowY);
    const Size default_size(kDefaultWindowWidth, kDefaultWindowHeight);
    scale_factor = ScaleFactorAt(default_origin);
    win32_window_internal::ScaleRect(default_origin, default_size, scale_factor,
                                     &physical);
  }

  HWND window = CreateWindowExW(
      0, window_class, title.c_str(), WS_OVERLAPPEDWINDOW, physical.left,
      physical.top, physical.right - physical.left,
      physical.bottom - physical.top, nullptr, nullptr,
      GetModuleHandleW(nullptr), this);
  if (!window) {
    return false;
  }

  UpdateTheme(window);

  return OnCreate();
}

bool Win32Window::Show() {
  return ShowWindow(window_handle_, SW_SHOWNORMAL) != FALSE;
}

LRESULT CALLBACK Win32Window::WndProc(HWND const window, UINT const message,
                                      WPARAM const wparam,
                                      LPARAM const lparam) noexcept {
  if (message == WM_NCCREATE) {
    auto* create_struct = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(create_struct->lpCreateParams));
    win32_window_internal::EnableFullDpiSupportIfAvailable(window);
    // A window of this class made by anyone else carries no object.
    auto* that = static_cast<Win32Window*>(create_struct->lpCreateParams);
    if (that) {
      that->window_handle_ = window;
    }
  } else if (Win32Window* that = GetThisFromHandle(window)) {
    return that->MessageHandler(window, message, wparam, lparam);
  }

  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::MessageHandler(HWND window, UINT const message,
                                    WPARAM const wparam,
                                    LPARAM const lparam) noexcept {
  switch (message) {
    case WM_DESTROY: {
      RECT rect;
      if (win32_window_internal::GetRectToSave(window, &rect)) {
        const WindowPosition position = win32_window_internal::PositionFromRect(
            rect, GetDpiForWindow(window));
        WriteWindowPosition(kWindowPositionFile, position);
      }
      window_handle_ = nullptr;
      Destroy();
      if (quit_on_close_) {
        PostQuitMessage(0);
      }
      return 0;
    }

    case WM_DPICHANGED: {
      auto* new_rect = reinterpret_cast<RECT*>(lparam);
      LONG new_width = new_rect->right - new_rect->left;
      LONG new_height = new_rect->bottom - new_rect->top;
      SetWindowPos(window, nullptr, new_rect->left, new_rect->top, new_width,
                   new_height, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }

    case WM_SIZE: {
      RECT rect = GetClientArea();
      if (child_content_ != nullptr) {
        MoveWindow(child_content_, rect.left, rect.top, rect.right - rect.left,
                   rect.bottom - rect.top, TRUE);
      }
      return 0;
    }

    case WM_ACTIVATE:
      if (child_content_ != nullptr) {
        SetFocus(child_content_);
      }
      return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
      UpdateTheme(window);
      return 0;
  }

  return DefWindowProcW(window_handle_, message, wparam, lparam);
}

void Win32Window::Destroy() {
  OnDestroy();

  if (window_handle_) {
    DestroyWindow(window_handle_);
    window_handle_ = nullptr;
  }
  if (g_active_window_count == 0) {
    WindowClassRegistrar::GetInstance()->UnregisterWindowClass();
  }
}

Win32Window* Win32Window::GetThisFromHandle(HWND const window) noexcept {
  return reinterpret_cast<Win32Window*>(
      GetWindowLongPtrW(window, GWLP_USERDATA));
}

void Win32Window::SetChildContent(HWND content) {
  child_content_ = content;
  SetParent(content, window_handle_);
  RECT frame = GetClientArea();

  MoveWindow(content, frame.left, frame.top, frame.right - frame.left,
             frame.bottom - frame.top, TRUE);

  SetFocus(child_content_);
}

RECT Win32Window::GetClientArea() {
  RECT frame;
  if (!GetClientRect(window_handle_, &frame)) {
    return RECT{0, 0, 0, 0};
  }
  return frame;
}

HWND Win32Window::GetHandle() { return window_handle_; }

void Win32Window::SetQuitOnClose(bool quit_on_close) {
  quit_on_close_ = quit_on_close;
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnDestroy() {}

void Win32Window::UpdateTheme(HWND const window) {
  DWORD light_mode;
  DWORD light_mode_size = sizeof(light_mode);
  LSTATUS result =
      RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue, RRF_RT_REG_DWORD,
                   nullptr, &light_mode, &light_mode_size);
  if (result != ERROR_SUCCESS) {
    return;
  }
  BOOL enable_dark_mode = light_mode == 0;
  win32_window_internal::g_set_window_attribute(
      window, kUseImmersiveDarkMode, &enable_dark_mode,
      sizeof(enable_dark_mode));
}
