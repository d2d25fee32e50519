// A small host of the engine library, driven by the engine tests through the
// Dart-side protocol. It uses the C interface directly: a real top-level
// window, the view controller in it and a message loop.
//
//   engine_test_host --data DIR [--entrypoint NAME] [--width W] [--height H]
//                    [--plugins] [--close-after-first-frame] [-- ARG...]
//
// Channels it serves: "test.echo" answers [1 if on the UI thread else 0] +
// the message; "test.control" takes a text command (see ControlHandler) and answers
// text. It reports on "test.events" (text messages, no reply expected).
// Exit codes: 0 after the loop ended, 2 engine not created, 3 view controller
// not created, 4 bad usage.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "flutter_windows.h"
#include "plugin_registrations.h"
#include "text_conversion.h"

namespace {

// This is set first in `main`, on the thread that then creates the engine, window and loop.
// `OnUiThread` compares against it.
DWORD g_ui_thread = 0;
HWND g_window = nullptr;
// This is null before the controller exists and again after WM_DESTROY frees it. `WindowProc`
// checks it before each use.
FlutterDesktopViewControllerRef g_controller = nullptr;
// This is taken from the controller rather than from the create result, once the controller holds
// the engine.
FlutterDesktopEngineRef g_engine = nullptr;
FlutterDesktopMessengerRef g_messenger = nullptr;
bool g_close_after_first_frame = false;
// This counts `OnNextFrame` runs. "state" and each next-frame report include the count.
int g_next_frame_calls = 0;
// Response handles from "never-answer" are stored here and never responded to.
std::vector<const FlutterDesktopMessageResponseHandle*> g_unanswered;

// This is a private window message for "probe". When the controller does not take it, `WindowProc`
// answers `kProbeDefault`, so "probe" reports "result 7".
constexpr UINT kProbeMessage = WM_APP + 40;
constexpr LRESULT kProbeDefault = 7;

std::string Utf8(const wchar_t* text) { return NarrowFromWide(text, CP_UTF8); }

bool OnUiThread() { return GetCurrentThreadId() == g_ui_thread; }

void Report(const std::string& text) {
  // The send is fire-and-forget, with no reply callback, and its return value is ignored.
  FlutterDesktopMessengerSend(g_messenger, "test.events",
                              reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Respond(const FlutterDesktopMessage* message, const std::string& text) {
  // Every answer goes through the message's own response handle. "answer-twice" calls this twice
  // with the same handle.
  FlutterDesktopMessengerSendResponse(g_messenger, message->response_handle,
                                      reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// What the view shows on screen: the colour of its top-left pixel and how
// many pixels differ from it (the text).
std::string ViewPixels() {
  // The view's client area is copied with BitBlt into a 32-bit DIB section. That lets the pixels
  // be read directly through `bits`.
  HWND view = FlutterDesktopViewGetHWND(FlutterDesktopViewControllerGetView(g_controller));
  RECT area;
  GetClientRect(view, &area);
  int width = area.right, height = area.bottom;
  if (width <= 0 || height <= 0) return "empty";
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, so `pixels[0]` is the top-left pixel.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC view_dc = GetDC(view);
  HDC memory_dc = CreateCompatibleDC(view_dc);
  HBITMAP bitmap = CreateDIBSection(view_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory_dc, bitmap);
  BitBlt(memory_dc, 0, 0, width, height, view_dc, 0, 0, SRCCOPY);
  // GdiFlush makes sure GDI has finished writing before `bits` is read.
  GdiFlush();
  const uint32_t* pixels = static_cast<const uint32_t*>(bits);
  // The top byte is masked off, leaving 0xRRGGBB for a 32-bit BI_RGB pixel. A view filled with one
  // colour gives "other=0".
  uint32_t corner = pixels[0] & 0xFFFFFF;
  long other = 0;
  // The pixel count is computed in `long` as width times height; for example, 320 by 240 gives
  // 76800.
  for (long i = 0; i < static_cast<long>(width) * height; ++i) {
    if ((pixels[i] & 0xFFFFFF) != corner) ++other;
  }
  // The original object is selected back before the bitmap is deleted, then the DCs are released.
  SelectObject(memory_dc, old);
  DeleteObject(bitmap);
  DeleteDC(memory_dc);
  ReleaseDC(view, view_dc);
  char text[64];
  std::snprintf(text, sizeof(text), "corner=%06x other=%ld", static_cast<unsigned>(corner), other);
  return text;
}

void OnNextFrame(void*) {
  ++g_next_frame_calls;
  // The window is created without WS_VISIBLE, so it first appears when a frame arrives; "state"
  // reports this as visible=1.
  ShowWindow(g_window, SW_SHOWNORMAL);
  Report("next-frame ui=" + std::to_string(OnUiThread() ? 1 : 0) +
         " calls=" + std::to_string(g_next_frame_calls));
  // WM_CLOSE goes to DefWindowProcW, which destroys the window. WM_DESTROY then frees the
  // controller and ends the loop.
  if (g_close_after_first_frame) PostMessageW(g_window, WM_CLOSE, 0, 0);
}

void OnReply(const uint8_t* data, size_t size, void*) {
  std::string text = "reply ui=" + std::to_string(OnUiThread() ? 1 : 0) + " ";
  // Null data is treated as an empty reply. The line goes both to stdout and to "test.events".
  text.append(reinterpret_cast<const char*>(data), data != nullptr ? size : 0);
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
  Report(text);
}

void EchoHandler(FlutterDesktopMessengerRef, const FlutterDesktopMessage* message, void*) {
  // The first byte is 1 on the UI thread, else 0. For example, "hi" handled on the UI thread is
  // answered "\x01hi".
  std::string reply(1, OnUiThread() ? '\x01' : '\x00');
  reply.append(reinterpret_cast<const char*>(message->message), message->message_size);
  Respond(message, reply);
}

void NamedHandler(FlutterDesktopMessengerRef, const FlutterDesktopMessage* message, void* tag) {
  // `tag` points at a string kept alive by "set-handler". The answer is, for example, "handled A
  // chan".
  Respond(message, std::string("handled ") + static_cast<const char*>(tag) + " " +
                       message->channel);
}

// "test.control": one command, words separated by single spaces.
void ControlHandler(FlutterDesktopMessengerRef, const FlutterDesktopMessage* message, void*) {
  std::string text(reinterpret_cast<const char*>(message->message), message->message_size);
  std::istringstream words(text);
  std::string command;
  // The first word is the command. `rest` is everything after it, minus one leading space; for
  // example, "block 500" gives command "block" and rest "500".
  words >> command;
  std::string rest;
  std::getline(words, rest);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);

  if (command == "next-frame") {
    FlutterDesktopEngineSetNextFrameCallback(g_engine, OnNextFrame, nullptr);
    Respond(message, "ok");
  } else if (command == "redraw") {
    FlutterDesktopViewControllerForceRedraw(g_controller);
    Respond(message, "ok");
  } else if (command == "block") {
    // Keeps the UI thread busy, as a storage operation does.
    Sleep(static_cast<DWORD>(std::stoul(rest)));
    Respond(message, "ok");
  } else if (command == "pixels") {
    Respond(message, ViewPixels());
  } else if (command == "fonts") {
    FlutterDesktopEngineReloadSystemFonts(g_engine);
    Respond(message, "ok");
  } else if (command == "state") {
    Respond(message, "visible=" + std::to_string(IsWindowVisible(g_window) ? 1 : 0) +
                         " calls=" + std::to_string(g_next_frame_calls));
  } else if (command == "registrar") {
    // The same name is looked up twice. stable=1 means both lookups gave one handle, and
    // messenger=1 means the registrar shares the engine's messenger.
    FlutterDesktopPluginRegistrarRef first = FlutterDesktopEngineGetPluginRegistrar(g_engine, rest.c_str());
    FlutterDesktopPluginRegistrarRef again = FlutterDesktopEngineGetPluginRegistrar(g_engine, rest.c_str());
    bool same_messenger = FlutterDesktopPluginRegistrarGetMessenger(first) == g_messenger;
    Respond(message, std::string("registrar stable=") + (first == again ? "1" : "0") +
                         " messenger=" + (same_messenger ? "1" : "0"));
  } else if (command == "set-handler") {
    // "set-handler TAG CHANNEL": the handler answers "handled TAG CHANNEL".
    std::istringstream args(rest);
    std::string tag, channel;
    args >> tag >> channel;
    // A later "set-handler" on the same channel replaces the callback, but the earlier tag string
    // stays allocated.
    static std::vector<std::string*> kept;
    kept.push_back(new std::string(tag));  // lives as long as the handler may
    FlutterDesktopMessengerSetCallback(g_messenger, channel.c_str(), NamedHandler,
                                       const_cast<char*>(kept.back()->c_str()));
    Respond(message, "ok");
  } else if (command == "remove-handler") {
    // A null callback clears the channel's handler.
    FlutterDesktopMessengerSetCallback(g_messenger, rest.c_str(), nullptr, nullptr);
    Respond(message, "ok");
  } else if (command == "send-with-reply") {
    // "send-with-reply CHANNEL TEXT"
    size_t space = rest.find(' ');
    // For "test.echo hi", the channel is "test.echo" and the payload is "hi"; with no space, the
    // payload is empty. The reply arrives later through `OnReply`, and this answer only says
    // whether sending worked.
    std::string channel = rest.substr(0, space);
    std::string payload = space == std::string::npos ? "" : rest.substr(space + 1);
    bool sent = FlutterDesktopMessengerSendWithReply(
        g_messenger, channel.c_str(), reinterpret_cast<const uint8_t*>(payload.data()),
        payload.size(), OnReply, nullptr);
    Respond(message, sent ? "ok" : "failed");
  } else if (command == "answer-twice") {
    Respond(message, "first");
    Respond(message, "second");
  } else if (command == "answer-null") {
    // A null handle is passed first; the real answer still follows with "ok".
    FlutterDesktopMessengerSendResponse(g_messenger, nullptr, nullptr, 0);
    Respond(message, "ok");
  } else if (command == "never-answer") {
    // No response is sent, so the sender's reply stays pending.
    g_unanswered.push_back(message->response_handle);
  } else if (command == "probe") {
    // SendMessageW to this thread's own window calls `WindowProc` directly and returns its result.
    LRESULT result = SendMessageW(g_window, kProbeMessage, 0, 0);
    Respond(message, "result " + std::to_string(static_cast<long long>(result)));
  } else {
    Respond(message, "unknown " + command);
  }
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The controller sees each message first. Only messages it does not claim reach the switch
  // below.
  if (g_controller != nullptr) {
    LRESULT result = 0;
    if (FlutterDesktopViewControllerHandleTopLevelWindowProc(g_controller, hwnd, message, wparam,
                                                             lparam, &result)) {
      return result;
    }
  }
  switch (message) {
    case kProbeMessage:
      return kProbeDefault;
    case WM_SIZE:
      if (g_controller != nullptr) {
        RECT frame;
        GetClientRect(hwnd, &frame);
        HWND view = FlutterDesktopViewGetHWND(FlutterDesktopViewControllerGetView(g_controller));
        // The view tracks the top-level client area on every resize.
        MoveWindow(view, 0, 0, frame.right, frame.bottom, TRUE);
      }
      return 0;
    case WM_DESTROY:
      if (g_controller != nullptr) {
        // This destroys the controller, and with it the engine. It is nulled so later messages
        // skip the controller.
        FlutterDesktopViewControllerDestroy(g_controller);
        g_controller = nullptr;
      }
      // WM_QUIT ends the loop in `main`, which then prints "loop ended" and returns 0.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

void RegisterAllPlugins() {
  struct Row {
    const char* name;
    void (*registration)(FlutterDesktopPluginRegistrarRef);
  };
  const Row rows[] = {
      {"AudioplayersWindowsPlugin", AudioplayersWindowsPluginRegisterWithRegistrar},
      {"FileSelectorWindows", FileSelectorWindowsRegisterWithRegistrar},
      {"GalPluginCApi", GalPluginCApiRegisterWithRegistrar},
      {"IrondashEngineContextPluginCApi", IrondashEngineContextPluginCApiRegisterWithRegistrar},
      {"IsarFlutterLibsPlugin", IsarFlutterLibsPluginRegisterWithRegistrar},
      {"MediaKitLibsWindowsVideoPluginCApi", MediaKitLibsWindowsVideoPluginCApiRegisterWithRegistrar},
      {"MediaKitVideoPluginCApi", MediaKitVideoPluginCApiRegisterWithRegistrar},
      {"PermissionHandlerWindowsPlugin", PermissionHandlerWindowsPluginRegisterWithRegistrar},
      {"RecordWindowsPluginCApi", RecordWindowsPluginCApiRegisterWithRegistrar},
      {"ScreenBrightnessWindowsPlugin", ScreenBrightnessWindowsPluginRegisterWithRegistrar},
      {"SuperNativeExtensionsPluginCApi", SuperNativeExtensionsPluginCApiRegisterWithRegistrar},
      {"UrlLauncherWindows", UrlLauncherWindowsRegisterWithRegistrar},
  };
  // Each plugin is handed the registrar looked up under its own name.
  for (const Row& row : rows) {
    row.registration(FlutterDesktopEngineGetPluginRegistrar(g_engine, row.name));
  }
}

}  // namespace

int main() {
  // This must be set before any engine call, so thread checks in callbacks compare against the
  // right thread.
  g_ui_thread = GetCurrentThreadId();
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring data;
  std::string entrypoint;
  int width = 320, height = 240;
  bool plugins = false;
  std::vector<std::string> arguments;
  // Everything after "--" goes to the Dart entrypoint. An option that needs a value is only
  // accepted when one follows; otherwise it falls through to "bad option" and exit code 4.
  for (int i = 1; argv != nullptr && i < argc; ++i) {
    std::wstring option = argv[i];
    if (option == L"--") {
      for (++i; i < argc; ++i) arguments.push_back(Utf8(argv[i]));
      break;
    }
    bool has_value = i + 1 < argc;
    if (option == L"--data" && has_value) data = argv[++i];
    else if (option == L"--entrypoint" && has_value) entrypoint = Utf8(argv[++i]);
    else if (option == L"--width" && has_value) width = _wtoi(argv[++i]);
    else if (option == L"--height" && has_value) height = _wtoi(argv[++i]);
    else if (option == L"--plugins") plugins = true;
    else if (option == L"--close-after-first-frame") g_close_after_first_frame = true;
    else {
      std::fprintf(stderr, "engine_test_host: bad option\n");
      return 4;
    }
  }
  // Every needed argument has already been copied into owned strings.
  LocalFree(argv);
  if (data.empty()) {
    std::fprintf(stderr, "engine_test_host: --data is required\n");
    return 4;
  }

  std::wstring assets = data + L"\\flutter_assets", icu = data + L"\\icudtl.dat",
               aot = data + L"\\app.so";
  // These pointers refer into `arguments`, which must stay unchanged until the engine is created.
  // Without arguments, argv is null.
  std::vector<const char*> argument_pointers;
  for (const std::string& argument : arguments) argument_pointers.push_back(argument.c_str());
  FlutterDesktopEngineProperties properties{};
  properties.assets_path = assets.c_str();
  properties.icu_data_path = icu.c_str();
  properties.aot_library_path = aot.c_str();
  // Without --entrypoint, this is an empty string.
  properties.dart_entrypoint = entrypoint.c_str();
  properties.dart_entrypoint_argc = static_cast<int>(arguments.size());
  properties.dart_entrypoint_argv = arguments.empty() ? nullptr : argument_pointers.data();

  FlutterDesktopEngineRef engine = FlutterDesktopEngineCreate(&properties);
  if (engine == nullptr) {
    std::printf("engine not created\n");
    return 2;
  }

  WNDCLASSW window_class{};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"VelmoraEngineTestHost";
  RegisterClassW(&window_class);
  // The outer frame is larger than the requested size; the client rectangle read next is what the
  // view gets.
  g_window = CreateWindowExW(0, window_class.lpszClassName, L"engine test host",
                             WS_OVERLAPPEDWINDOW, 10, 10, width + 40, height + 60, nullptr,
                             nullptr, window_class.hInstance, nullptr);
  RECT frame;
  GetClientRect(g_window, &frame);

  g_controller = FlutterDesktopViewControllerCreate(frame.right - frame.left,
                                                    frame.bottom - frame.top, engine);
  if (g_controller == nullptr) {
    std::printf("view controller not created\n");
    // `g_controller` is still null here, so the WM_DESTROY this causes only posts the quit
    // message.
    DestroyWindow(g_window);
    return 3;
  }
  // The engine is read back from the controller.
  g_engine = FlutterDesktopViewControllerGetEngine(g_controller);
  g_messenger = FlutterDesktopEngineGetMessenger(g_engine);
  if (plugins) RegisterAllPlugins();
  HWND view = FlutterDesktopViewGetHWND(FlutterDesktopViewControllerGetView(g_controller));
  // SetParent makes the view a child of the top-level window, filling its client area.
  SetParent(view, g_window);
  MoveWindow(view, 0, 0, frame.right, frame.bottom, TRUE);
  FlutterDesktopMessengerSetCallback(g_messenger, "test.echo", EchoHandler, nullptr);
  FlutterDesktopMessengerSetCallback(g_messenger, "test.control", ControlHandler, nullptr);
  // The next-frame callback is registered before the forced redraw, so the first frame triggers
  // it.
  FlutterDesktopEngineSetNextFrameCallback(g_engine, OnNextFrame, nullptr);
  FlutterDesktopViewControllerForceRedraw(g_controller);

  MSG msg;
  // The loop runs until WM_QUIT from PostQuitMessage.
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  std::printf("loop ended\n");
  return 0;
}
