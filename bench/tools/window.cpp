// The smallest Win32 window program, as the start-up peer of velmora under
// the same Wine: it prints a line on entering wWinMain, opens a 480 x 960
// window titled "bench-window", paints it and runs until the window is
// closed. Built twice more to show what velmora's imports cost before
// wWinMain: BENCH_VELMORA_DLLS imports the engine library and the twelve
// plugin libraries, BENCH_VELMORA_IMPORTS also the system libraries velmora
// imports (advapi32, dwmapi, iphlpapi, ole32, shell32, ws2_32).
//
//   bench_window.exe                 the window program
//   bench_window.exe watch TITLE MS [close]
//                                    prints "ready", then polls until a
//                                    window titled TITLE is visible (at most
//                                    MS ms), prints "visible" and, with
//                                    "close", sends it WM_CLOSE
//   bench_window.exe hold            keeps a hidden window until killed, so
//                                    that Wine's desktop process stays up
//                                    and no measured start pays for it
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(BENCH_VELMORA_IMPORTS) && !defined(BENCH_VELMORA_DLLS)
#define BENCH_VELMORA_DLLS
#endif
#ifdef BENCH_VELMORA_DLLS
#include "flutter_windows.h"
#include "plugin_registrations.h"
#endif
#ifdef BENCH_VELMORA_IMPORTS
#include <winsock2.h>
#include <dwmapi.h>
#include <iphlpapi.h>
#include <objbase.h>
#include <shlobj.h>
#endif

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

int Hold(HINSTANCE instance) {
  CreateWindowExW(0, L"STATIC", L"bench-hold", 0, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
  std::printf("ready\n");
  std::fflush(stdout);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) DispatchMessageW(&message);
  return 0;
}

int Watch(const wchar_t* title, int timeout_ms, bool close) {
  // The first window call connects to the desktop; done before "ready" so
  // that it is not counted in the start that follows.
  FindWindowW(nullptr, title);
  std::printf("ready\n");
  std::fflush(stdout);
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
  while (GetTickCount64() < deadline) {
    HWND window = FindWindowW(nullptr, title);
    if (window && IsWindowVisible(window)) {
      std::printf("visible\n");
      std::fflush(stdout);
      if (close) PostMessageW(window, WM_CLOSE, 0, 0);
      return 0;
    }
    Sleep(1);
  }
  std::printf("timeout\n");
  std::fflush(stdout);
  return 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t*, int show) {
  // The run time's own split of the command line: no shell32 to load.
  const int argc = __argc;
  wchar_t** argv = __wargv;
  if (argc == 2 && std::wstring(argv[1]) == L"hold") return Hold(instance);
  if (argc >= 4 && std::wstring(argv[1]) == L"watch") {
    return Watch(argv[2], _wtoi(argv[3]), argc >= 5 && std::wstring(argv[4]) == L"close");
  }
  std::printf("wWinMain\n");
  std::fflush(stdout);
#ifdef BENCH_VELMORA_DLLS
  // Never taken: only makes the loader bind every library at start.
  if (argc > 1000) {
    FlutterDesktopEngineCreate(nullptr);
    AudioplayersWindowsPluginRegisterWithRegistrar(nullptr);
    FileSelectorWindowsRegisterWithRegistrar(nullptr);
    GalPluginCApiRegisterWithRegistrar(nullptr);
    IrondashEngineContextPluginCApiRegisterWithRegistrar(nullptr);
    IsarFlutterLibsPluginRegisterWithRegistrar(nullptr);
    MediaKitLibsWindowsVideoPluginCApiRegisterWithRegistrar(nullptr);
    MediaKitVideoPluginCApiRegisterWithRegistrar(nullptr);
    PermissionHandlerWindowsPluginRegisterWithRegistrar(nullptr);
    RecordWindowsPluginCApiRegisterWithRegistrar(nullptr);
    ScreenBrightnessWindowsPluginRegisterWithRegistrar(nullptr);
    SuperNativeExtensionsPluginCApiRegisterWithRegistrar(nullptr);
    UrlLauncherWindowsRegisterWithRegistrar(nullptr);
#ifdef BENCH_VELMORA_IMPORTS
    HKEY key;
    RegOpenKeyExW(HKEY_CURRENT_USER, L"", 0, KEY_READ, &key);
    DwmSetWindowAttribute(nullptr, 0, nullptr, 0);
    ULONG size = 0;
    GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, nullptr, &size);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    PWSTR folder;
    SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &folder);
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
  }
#endif
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = L"BENCH_WINDOW";
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, L"BENCH_WINDOW", L"bench-window", WS_OVERLAPPEDWINDOW, 10, 10,
                                480, 960, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
