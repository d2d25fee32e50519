// Looks at and drives velmora's top-level window from outside, as a user or
// the window manager would. Prints one JSON object per command.
//
//   wintool state                 the window's state now
//   wintool wait-found MS         waits up to MS milliseconds for it to exist
//   wintool wait-visible MS       waits up to MS milliseconds for it to be shown
//   wintool send MSG              sends message MSG (wparam, lparam 0)
//   wintool resize W H            asks for an outer size of W x H pixels
//   wintool move X Y W H          asks for that outer rectangle
//   wintool close                 sends WM_CLOSE (the user closing it)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

HWND FindVelmora() { return FindWindowW(L"FLUTTER_RUNNER_WIN32_WINDOW", L"velmora"); }

int PrintState(HWND window) {
  if (!window) {
    std::printf("{\"found\":false}\n");
    return 0;
  }
  RECT rect = {0, 0, 0, 0};
  GetWindowRect(window, &rect);
  RECT client = {0, 0, 0, 0};
  GetClientRect(window, &client);
  HWND child = GetWindow(window, GW_CHILD);
  int children = 0;
  for (HWND c = child; c; c = GetWindow(c, GW_HWNDNEXT)) children++;
  RECT child_rect = {0, 0, 0, 0};
  if (child) {
    GetWindowRect(child, &child_rect);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&child_rect), 2);
  }
  std::printf(
      "{\"found\":true,\"visible\":%s,\"rect\":[%ld,%ld,%ld,%ld],\"client\":[%ld,%ld],"
      "\"children\":%d,\"childRect\":[%ld,%ld,%ld,%ld],\"dpi\":%u}\n",
      IsWindowVisible(window) ? "true" : "false", rect.left, rect.top, rect.right, rect.bottom,
      client.right - client.left, client.bottom - client.top, children, child_rect.left,
      child_rect.top, child_rect.right, child_rect.bottom, GetDpiForWindow(window));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: wintool state|wait-found MS|wait-visible MS|send MSG|resize W H|move X Y W H|close\n");
    return 2;
  }
  const wchar_t* command = argv[1];
  if (!wcscmp(command, L"state")) {
    return PrintState(FindVelmora());
  }
  bool wait_found = !wcscmp(command, L"wait-found");
  if ((wait_found || !wcscmp(command, L"wait-visible")) && argc == 3) {
    DWORD limit = static_cast<DWORD>(_wtoi(argv[2]));
    DWORD start = GetTickCount();
    for (;;) {
      HWND window = FindVelmora();
      if ((window && (wait_found || IsWindowVisible(window))) || GetTickCount() - start > limit) {
        return PrintState(window);
      }
      Sleep(5);
    }
  }
  HWND window = FindVelmora();
  if (!window) {
    std::printf("{\"found\":false}\n");
    return 1;
  }
  if (!wcscmp(command, L"resize") && argc == 4) {
    SetWindowPos(window, nullptr, 0, 0, _wtoi(argv[2]), _wtoi(argv[3]),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return PrintState(window);
  }
  if (!wcscmp(command, L"move") && argc == 6) {
    SetWindowPos(window, nullptr, _wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return PrintState(window);
  }
  if (!wcscmp(command, L"send") && argc == 3) {
    LRESULT result = SendMessageW(window, static_cast<UINT>(_wtoi(argv[2])), 0, 0);
    std::printf("{\"result\":%lld}\n", static_cast<long long>(result));
    return 0;
  }
  if (!wcscmp(command, L"close")) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    std::printf("{\"closed\":true}\n");
    return 0;
  }
  std::fprintf(stderr, "wintool: unknown command\n");
  return 2;
}
