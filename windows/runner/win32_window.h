#ifndef RUNNER_WIN32_WINDOW_H_
#define RUNNER_WIN32_WINDOW_H_

#include <windows.h>

#include <cstdint>
#include <string>

#include "window_position.h"

// A top-level window of the class "FLUTTER_RUNNER_WIN32_WINDOW", created
// hidden from a logical (96-DPI) origin and size. Derived classes override the
// three hooks and call the base's.
class Win32Window {
 public:
  // Outer top-left corner in logical pixels.
  struct Point {
    int32_t x;
    int32_t y;
    Point(int32_t x, int32_t y) : x(x), y(y) {}
  };

  // Outer size in logical pixels.
  struct Size {
    int32_t width;
    int32_t height;
    Size(int32_t width, int32_t height) : width(width), height(height) {}
  };

  Win32Window();
  virtual ~Win32Window();

  // Destroys any earlier window of this object, then creates a new, hidden one
  // scaled to the DPI of the monitor nearest the unscaled origin. Returns
  // false when no window was made or OnCreate failed (the window then stays).
  bool Create(const std::wstring& title, const Point& origin, const Size& size);

  // True when the window was visible before.
  bool Show();

  // Runs OnDestroy and destroys the window if there is one.
  void Destroy();

  // Re-parents `content` into the client area, sizes and focuses it.
  void SetChildContent(HWND content);

  HWND GetHandle();

  // When true, destroying the window posts WM_QUIT with code 0.
  void SetQuitOnClose(bool quit_on_close);

  // The client rectangle; empty when it cannot be read.
  RECT GetClientArea();

 protected:
  // Every message after WM_NCCREATE lands here; unhandled ones go to
  // DefWindowProcW.
  virtual LRESULT MessageHandler(HWND window, UINT const message,
                                 WPARAM const wparam,
                                 LPARAM const lparam) noexcept;

  // Runs at the end of Create; the base returns true.
  virtual bool OnCreate();

  // Runs at the start of every Destroy, possibly twice for one window.
  virtual void OnDestroy();

 private:
  friend class WindowClassRegistrar;

  static LRESULT CALLBACK WndProc(HWND const window, UINT const message,
                                  WPARAM const wparam,
                                  LPARAM const lparam) noexcept;

  static Win32Window* GetThisFromHandle(HWND const window) noexcept;

  // Dark or light title bar from the user's "AppsUseLightTheme".
  static void UpdateTheme(HWND const window);

  bool quit_on_close_ = false;
  HWND window_handle_ = nullptr;
  HWND child_content_ = nullptr;
};

// Helpers of the window's code, declared here so they can be tested directly.
namespace win32_window_internal {

// source * scale_factor, truncated toward zero and clamped to
// [INT32_MIN + 1, INT32_MAX]: a clamped value never reads as "not stored".
int Scale(int source, double scale_factor);

// The physical outer rectangle of a logical origin and size: each value
// scaled as Scale does. False when a scaled value falls outside
// [INT32_MIN + 1, INT32_MAX] or an edge (origin + size) does not fit 32 bits;
// `rect` is then left alone.
bool ScaleRect(const Win32Window::Point& origin, const Win32Window::Size& size,
               double scale_factor, RECT* rect);

// Logical record of a physical outer rectangle at `dpi`, in single precision.
WindowPosition PositionFromRect(const RECT& rect, UINT dpi);

// The rectangle to save for `window`: its outer rectangle, or its restored
// one when it is minimized. False when neither can be read.
bool GetRectToSave(HWND window, RECT* rect);

void EnableFullDpiSupportIfAvailable(HWND window);

// The title-bar attribute setter; tests swap it to observe the theme, which
// Wine does not paint.
using SetWindowAttributeFunction = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID,
                                                    DWORD);
extern SetWindowAttributeFunction g_set_window_attribute;

}  // namespace win32_window_internal

#endif  // RUNNER_WIN32_WINDOW_H_
