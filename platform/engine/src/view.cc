// The view: a child window that stands for the engine's rendering surface.
#include <string>

#include "engine_internal.h"
#include "scoped_handle.h"

namespace velmora_engine {

namespace {

// Private message that ScheduleFrame posts to the view; ViewProc turns it into one drawn frame, on
// screen or off screen.
constexpr UINT kRenderFrame = WM_APP + 2;
constexpr wchar_t kViewClass[] = L"VelmoraEngineView";
constexpr wchar_t kHolderClass[] = L"VelmoraEngineViewHolder";
constexpr COLORREF kBackground = RGB(0x1e, 0x22, 0x2b);
constexpr COLORREF kText = RGB(0xe8, 0xea, 0xee);

using Brush = ScopedHandle<HBRUSH, &DeleteObject>;
using Bitmap = ScopedHandle<HBITMAP, &DeleteObject>;
using MemoryDc = ScopedHandle<HDC, &DeleteDC>;

// Fills the whole area, so the view never depends on a background erase; the brush is deleted when
// Brush leaves scope, after FillRect has used it.
void DrawContent(HDC dc, const RECT& area) {
  Brush brush(CreateSolidBrush(kBackground));
  FillRect(dc, &area, brush.get());
  // Transparent mode keeps DrawTextW from painting an opaque box behind the word over the fill.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kText);
  RECT text_area = area;
  // DT_VCENTER only centres vertically together with DT_SINGLELINE; DrawTextW takes a writable
  // RECT, hence the copy of the const area.
  DrawTextW(dc, L"velmora", -1, &text_area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// A hidden view draws its frame off screen: the host shows its window only
// once a frame exists.
void RenderOffScreen(HWND hwnd) {
  RECT area{};
  GetClientRect(hwnd, &area);
  HDC window_dc = GetDC(hwnd);
  {
    MemoryDc dc(CreateCompatibleDC(window_dc));
    // A 0 by 0 client area, as from a controller created with width 0, still gets a 1 by 1 bitmap.
    int width = area.right > 0 ? area.right : 1, height = area.bottom > 0 ? area.bottom : 1;
    // Declared after the DC, so it goes first, once it is selected out again.
    Bitmap bitmap(CreateCompatibleBitmap(window_dc, width, height));
    HGDIOBJ old = SelectObject(dc.get(), bitmap.get());
    DrawContent(dc.get(), area);
    SelectObject(dc.get(), old);
  }
  // Released only after the inner scope has deleted the memory DC and bitmap, which were created
  // from it.
  ReleaseDC(hwnd, window_dc);
}

// Null until FlutterDesktopViewControllerCreate stores the view, and again after WM_NCDESTROY or
// FlutterDesktopViewControllerDestroy clears it; every use below checks for that.
FlutterDesktopView* ViewOf(HWND hwnd) {
  return reinterpret_cast<FlutterDesktopView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK ViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  FlutterDesktopView* view = ViewOf(hwnd);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      RECT area{};
      GetClientRect(hwnd, &area);
      DrawContent(dc, area);
      EndPaint(hwnd, &paint);
      // Each paint counts as a frame, but only a view attached to a controller reports it to the
      // engine.
      if (view != nullptr && view->controller != nullptr) OnFrameDrawn(view->controller->engine);
      return 0;
    }
    case WM_ERASEBKGND:
      // Returning 1 says the background is erased; WM_PAINT fills the whole client area anyway, so
      // an erase would only draw it twice.
      return 1;
    case kRenderFrame:
      if (view == nullptr || view->controller == nullptr) return 0;
      // IsWindowVisible is false while the hidden holder is the parent, even though the view has
      // WS_VISIBLE; a visible view is painted synchronously by RDW_UPDATENOW, and its WM_PAINT
      // reports the frame.
      if (IsWindowVisible(hwnd)) {
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      } else {
        RenderOffScreen(hwnd);
        OnFrameDrawn(view->controller->engine);
      }
      return 0;
    case WM_NCDESTROY:
      // Clears the controller's handle so ScheduleFrame and Destroy do not use a window that is
      // already gone.
      if (view != nullptr) view->hwnd = nullptr;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool RegisterClasses() {
  // The lambda runs once per process and the result is kept, so a failed registration is not
  // retried; if the view class fails, the holder class is not attempted.
  static const bool registered = [] {
    WNDCLASSW view_class{};
    // Redrawn whole on resize: the text stays centred.
    view_class.style = CS_HREDRAW | CS_VREDRAW;
    view_class.lpfnWndProc = ViewProc;
    view_class.hInstance = ThisModule();
    view_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    view_class.lpszClassName = kViewClass;
    WNDCLASSW holder_class{};
    holder_class.lpfnWndProc = DefWindowProcW;
    holder_class.hInstance = ThisModule();
    holder_class.lpszClassName = kHolderClass;
    return RegisterClassW(&view_class) != 0 && RegisterClassW(&holder_class) != 0;
  }();
  return registered;
}

void ScheduleFrame(FlutterDesktopViewController* controller) {
  if (controller->view.hwnd != nullptr) {
    // FALSE asks for no erase; the posted message makes the frame happen once the caller's message
    // loop runs, not inside this call.
    InvalidateRect(controller->view.hwnd, nullptr, FALSE);
    PostMessageW(controller->view.hwnd, kRenderFrame, 0, 0);
  }
}

bool ViewControllerCreationForcedToFail() {
  char value[8];
  DWORD n = GetEnvironmentVariableA("VELMORA_FAIL_VIEW_CONTROLLER", value, sizeof(value));
  // The call returns the length without the terminator when the value fits, so only exactly "1"
  // gives n == 1; "10" gives 2 and an unset variable gives 0.
  return n == 1 && value[0] == '1';
}

}  // namespace

}  // namespace velmora_engine

FlutterDesktopViewControllerRef FlutterDesktopViewControllerCreate(int width, int height,
                                                                   FlutterDesktopEngineRef engine) {
  if (engine == nullptr) return nullptr;
  // Each failure after the null check emits the reason and destroys the engine, so the caller no
  // longer owns it once null comes back.
  auto fail = [engine](const char* why) -> FlutterDesktopViewControllerRef {
    velmora_engine::Emit(engine, std::string(R"({"event":"view-creation-failed","reason":)") +
                                     velmora_engine::JsonString(why) + "}");
    FlutterDesktopEngineDestroy(engine);
    return nullptr;
  };
  if (velmora_engine::ViewControllerCreationForcedToFail()) return fail("forced by environment");
  // Zero is allowed; only negative sizes are refused.
  if (width < 0 || height < 0) return fail("negative size");
  if (!velmora_engine::RegisterClasses()) return fail("window classes unavailable");

  auto* controller = new FlutterDesktopViewController();
  controller->engine = engine;
  controller->view.controller = controller;
  // A popup without WS_VISIBLE, so the view starts out hidden and draws off screen until the host
  // takes it.
  controller->holder = CreateWindowExW(0, velmora_engine::kHolderClass, L"", WS_POPUP, 0, 0,
                                       width, height, nullptr, nullptr,
                                       velmora_engine::ThisModule(), nullptr);
  if (controller->holder != nullptr) {
    controller->view.hwnd =
        CreateWindowExW(0, velmora_engine::kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width,
                        height, controller->holder, nullptr, velmora_engine::ThisModule(), nullptr);
  }
  if (controller->view.hwnd == nullptr) {
    // The view window was not created, so only the holder needs destroying before the controller
    // is freed.
    if (controller->holder != nullptr) DestroyWindow(controller->holder);
    delete controller;
    return fail("view window not created");
  }
  // Set only after creation, so messages that arrive while CreateWindowExW runs find no view and
  // report no frame.
  SetWindowLongPtrW(controller->view.hwnd, GWLP_USERDATA,
                    reinterpret_cast<LONG_PTR>(&controller->view));
  engine->controller = controller;
  velmora_engine::Emit(engine, R"({"event":"view-created","width":)" + std::to_string(width) +
                                   R"(,"height":)" + std::to_string(height) + "}");
  // The engine draws its first frame on its own, as soon as the loop runs.
  velmora_engine::ScheduleFrame(controller);
  return controller;
}

void FlutterDesktopViewControllerDestroy(FlutterDesktopViewControllerRef controller) {
  if (controller == nullptr) return;
  if (controller->view.hwnd != nullptr) {
    // Detaching first means WM_NCDESTROY during DestroyWindow finds no view to write to.
    SetWindowLongPtrW(controller->view.hwnd, GWLP_USERDATA, 0);
    DestroyWindow(controller->view.hwnd);
    controller->view.hwnd = nullptr;
  }
  if (controller->holder != nullptr) DestroyWindow(controller->holder);
  // Unlinked before the engine is destroyed; the controller owns its engine, so both go together
  // here.
  controller->engine->controller = nullptr;
  FlutterDesktopEngineDestroy(controller->engine);
  delete controller;
}

FlutterDesktopEngineRef FlutterDesktopViewControllerGetEngine(FlutterDesktopViewControllerRef controller) {
  return controller != nullptr ? controller->engine : nullptr;
}

FlutterDesktopViewRef FlutterDesktopViewControllerGetView(FlutterDesktopViewControllerRef controller) {
  return controller != nullptr ? &controller->view : nullptr;
}

void FlutterDesktopViewControllerForceRedraw(FlutterDesktopViewControllerRef controller) {
  if (controller == nullptr) return;
  velmora_engine::ScheduleFrame(controller);
}

bool FlutterDesktopViewControllerHandleTopLevelWindowProc(FlutterDesktopViewControllerRef controller,
                                                          HWND hwnd, UINT message, WPARAM,
                                                          LPARAM, LRESULT* result) {
  if (controller == nullptr) return false;
  FlutterDesktopEngine* engine = controller->engine;
  // The most recent non-null window passed in is kept as the top-level window.
  if (hwnd != nullptr) engine->top_level_window = hwnd;
  auto claimed = engine->claimed_messages.find(message);
  if (claimed == engine->claimed_messages.end()) return false;
  // Only messages listed in claimed_messages are handled: the stored result is written and true
  // tells the host to stop; any other message returns false with result untouched.
  if (result != nullptr) *result = claimed->second;
  velmora_engine::Emit(engine, R"({"event":"claimed","message":)" + std::to_string(message) + "}");
  return true;
}

HWND FlutterDesktopViewGetHWND(FlutterDesktopViewRef view) {
  return view != nullptr ? view->hwnd : nullptr;
}
