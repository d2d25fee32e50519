#include <cstdio>

#include "flutter_windows.h"
#include "scoped_handle.h"

namespace {

// GetDpiForMonitor lives in shcore.dll, which older systems lack; look it up
// rather than import it so the library loads everywhere.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int kEffectiveDpi = 0;
constexpr UINT kDefaultDpi = 96;

}  // namespace

UINT FlutterDesktopGetDpiForMonitor(HMONITOR monitor) {
  velmora_engine::ScopedHandle<HMODULE, &FreeLibrary> shcore(LoadLibraryW(L"shcore.dll"));
  if (!shcore) return kDefaultDpi;
  auto get_dpi = reinterpret_cast<GetDpiForMonitorFn>(
      reinterpret_cast<void*>(GetProcAddress(shcore.get(), "GetDpiForMonitor")));
  UINT dpi_x = 0, dpi_y = 0;
  if (get_dpi != nullptr && monitor != nullptr &&
      SUCCEEDED(get_dpi(monitor, kEffectiveDpi, &dpi_x, &dpi_y)) && dpi_x != 0) {
    return dpi_x;
  }
  return kDefaultDpi;
}

void FlutterDesktopResyncOutputStreams(void) {
  // This library's C run time is its own (static linking): point its standard
  // streams at the console the host has just opened.
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) return;
  freopen_s(&unused, "CONOUT$", "w", stderr);
}
