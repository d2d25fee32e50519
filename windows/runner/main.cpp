#include <flutter/dart_project.h>
#include <flutter/flutter_view_controller.h>
#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "flutter_window.h"
#include "utils.h"
#include "window_position.h"

int APIENTRY wWinMain(_In_ HINSTANCE instance, _In_opt_ HINSTANCE prev, _In_ wchar_t* command_line,
                      _In_ int show_command) {
  (void)instance;
  (void)prev;
  (void)command_line;
  (void)show_command;

  BufferStandardOutput();
  std::cout << "wWinMain ..." << std::endl;

  // Attach to the console of whoever started us; under a debugger without one,
  // make one so that the output is seen.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) {
    CreateAndAttachConsole();
  }

  // COM is for the plugins that use it; a failure is theirs to notice.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  flutter::DartProject project(L"data");

  std::vector<std::string> command_line_arguments = GetCommandLineArguments();

  project.set_dart_entrypoint_arguments(std::move(command_line_arguments));

  FlutterWindow window(project);
  Win32Window::Point origin(kDefaultWindowX, kDefaultWindowY);
  Win32Window::Size size(kDefaultWindowWidth, kDefaultWindowHeight);
  WindowPosition position = ReadWindowPosition(kWindowPositionFile);
  // Each field falls back on its own, so a partly stored record still counts.
  int32_t x = StoredOr(position.x, origin.x);
  int32_t y = StoredOr(position.y, origin.y);
  int32_t width = StoredOr(position.width, size.width);
  int32_t height = StoredOr(position.height, size.height);
  std::cout << x << "," << y << "," << width << "," << height << std::endl;

  if (!window.Create(L"velmora", Win32Window::Point(x, y), Win32Window::Size(width, height))) {
    return EXIT_FAILURE;
  }
  std::cout << "Window Created ..." << std::endl;
  window.SetQuitOnClose(true);

  ::MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }

  ::CoUninitialize();
  return EXIT_SUCCESS;
}
