#ifndef VELMORA_FLUTTER_FLUTTER_VIEW_CONTROLLER_H_
#define VELMORA_FLUTTER_FLUTTER_VIEW_CONTROLLER_H_

#include <flutter_windows.h>

#include <memory>
#include <optional>

#include "dart_project.h"
#include "flutter_engine.h"
#include "flutter_view.h"

namespace flutter {

// An engine and the view it draws into. When the view cannot be created the
// controller says so on stderr and is left without a view (and its engine
// without a native engine); it never throws.
class FlutterViewController {
 public:
  FlutterViewController(int width, int height, const DartProject& project);
  virtual ~FlutterViewController();

  FlutterViewController(const FlutterViewController&) = delete;
  FlutterViewController& operator=(const FlutterViewController&) = delete;

  FlutterEngine* engine() const { return engine_.get(); }
  FlutterView* view() const { return view_.get(); }

  void ForceRedraw();

  // The engine's result when it handled the message, nothing otherwise.
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                                  LPARAM lparam);

 private:
  std::unique_ptr<FlutterEngine> engine_;
  FlutterDesktopViewControllerRef controller_ = nullptr;
  std::unique_ptr<FlutterView> view_;
};

}  // namespace flutter

#endif  // VELMORA_FLUTTER_FLUTTER_VIEW_CONTROLLER_H_
