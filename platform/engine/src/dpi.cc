#include <cstdio>

#include "flutter_windows.h"

namespace {

// GetDpiForMonitor lives in shcore.dll, which older systems lack; look it up
// rather than import it so the library loads everywhere.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int kEffectiveDpi = 0;
constexpr UINT kDefaultDpi = 96;

}  // namespace

UINT FlutterDesktopGetDpiForMonitor(HMONITOR monitor) {
  HMODULE shcore = LoadLibraryW(L"shcore.dll");
  if (shcore == nullptr) return kDefaultDpi;
  UINT dpi = kDefaultDpi;
  auto get_dpi = reinterpret_cast<GetDpiForMonitorFn>(
      reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
  UINT dpi_x = 0, dpi_y = 0;
  if (get_dpi != nullptr && monitor != nullptr &&
      SUCCEEDED(get_dpi(monitor, kEffectiveDpi, &dpi_x, &dpi_y)) && dpi_x != 0) {
    dpi = dpi_x;
  }
  FreeLibrary(shcore);
  return dpi;
}

void FlutterDesktopResyncOutputStreams(void) {
  // This library's C run time is its own (static linking): point its standard
  // streams at the console the host has just opened.
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) return;
  freopen_s(&unused, "CONOUT$", "w", stderr);
}
