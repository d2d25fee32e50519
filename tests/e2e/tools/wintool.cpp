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
//   wintool debug EXE             runs EXE under this program as its debugger;
//                                 exits with EXE's exit code
//   wintool run EXE               the same without a debugger
//   wintool console-debug EXE     debug, with a console of this program's own
//                                 for EXE to attach to
//   wintool console-run EXE       run, with that console
//   wintool resources EXE         the icon group 101, version block and manifest of EXE
//   wintool run-lone-surrogate EXE
//                                 runs EXE with the arguments: before, a lone high
//                                 surrogate (not valid UTF-16), after; waits and
//                                 exits with its exit code
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "text_conversion.h"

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

std::string JsonEscape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Resource texts for the report: the system's replacement stands in for
// anything UTF-8 cannot hold.
std::string Narrow(const wchar_t* text) {
  return text ? NarrowFromWide(text, CP_UTF8) : std::string();
}

int PrintResources(const wchar_t* exe) {
  HMODULE module = LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) {
    std::printf("{\"loaded\":false}\n");
    return 1;
  }
  bool icon_group = FindResourceW(module, MAKEINTRESOURCEW(101), RT_GROUP_ICON) != nullptr;
  HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_ICON, 32, 32, 0));
  std::string manifest;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
  if (found) {
    HGLOBAL data = LoadResource(module, found);
    const char* bytes = static_cast<const char*>(LockResource(data));
    if (bytes) manifest.assign(bytes, SizeofResource(module, found));
  }
  std::string product_name, file_version;
  unsigned file_major = 0, file_minor = 0;
  HRSRC version = FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION);
  if (version) {
    HGLOBAL data = LoadResource(module, version);
    const void* block = LockResource(data);
    DWORD size = SizeofResource(module, version);
    std::vector<char> copy(static_cast<const char*>(block), static_cast<const char*>(block) + size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
      file_major = HIWORD(fixed->dwFileVersionMS);
      file_minor = LOWORD(fixed->dwFileVersionMS);
    }
    wchar_t* text = nullptr;
    if (VerQueryValueW(copy.data(), L"\\StringFileInfo\\040904e4\\ProductName",
                       reinterpret_cast<void**>(&text), &length)) {
      product_name = Narrow(text);
    }
    if (VerQueryValueW(copy.data(), L"\\StringFileInfo\\040904e4\\FileVersion",
                       reinterpret_cast<void**>(&text), &length)) {
      file_version = Narrow(text);
    }
  }
  std::printf(
      "{\"loaded\":true,\"iconGroup101\":%s,\"icon32\":%s,\"productName\":\"%s\","
      "\"fileVersion\":\"%s\",\"fileVersionMajorMinor\":[%u,%u],\"manifest\":\"%s\"}\n",
      icon_group ? "true" : "false", icon ? "true" : "false", JsonEscape(product_name).c_str(),
      JsonEscape(file_version).c_str(), file_major, file_minor, JsonEscape(manifest).c_str());
  if (icon) DestroyIcon(icon);
  FreeLibrary(module);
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
  if (!wcscmp(command, L"run-lone-surrogate") && argc == 3) {
    std::wstring line = L"\"" + std::wstring(argv[2]) + L"\" before ";
    line += static_cast<wchar_t>(0xD800);
    line += L" after";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(argv[2], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
      std::fprintf(stderr, "wintool: cannot start the program\n");
      return 99;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
  }
  bool with_console = !wcscmp(command, L"console-debug") || !wcscmp(command, L"console-run");
  bool debug = !wcscmp(command, L"debug") || !wcscmp(command, L"console-debug");
  if ((debug || with_console || !wcscmp(command, L"run")) && argc == 3) {
    std::wstring line = L"\"" + std::wstring(argv[2]) + L"\"";
    // Our standard handles (the caller's pipes) go to the program as they are.
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE handle : {startup.hStdOutput, startup.hStdError}) {
      SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    // The program finds a parent console only when we make one.
    FreeConsole();
    if (with_console && !AllocConsole()) {
      std::fprintf(stderr, "wintool: no console\n");
      return 97;
    }
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(argv[2], line.data(), nullptr, nullptr, TRUE,
                        debug ? DEBUG_ONLY_THIS_PROCESS : 0, nullptr, nullptr, &startup,
                        &process)) {
      std::fprintf(stderr, "wintool: cannot start the program\n");
      return 99;
    }
    DWORD exit_code = 98;
    if (!debug) {
      WaitForSingleObject(process.hProcess, INFINITE);
      GetExitCodeProcess(process.hProcess, &exit_code);
    }
    for (; debug;) {
      DEBUG_EVENT event = {};
      if (!WaitForDebugEvent(&event, INFINITE)) break;
      DWORD status = DBG_CONTINUE;
      if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && event.u.CreateProcessInfo.hFile) {
        CloseHandle(event.u.CreateProcessInfo.hFile);
      } else if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && event.u.LoadDll.hFile) {
        CloseHandle(event.u.LoadDll.hFile);
      } else if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
                 event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
        status = DBG_EXCEPTION_NOT_HANDLED;
      }
      if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
        exit_code = event.u.ExitProcess.dwExitCode;
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        break;
      }
      ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(exit_code);
  }
  if (!wcscmp(command, L"resources") && argc == 3) {
    return PrintResources(argv[2]);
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
