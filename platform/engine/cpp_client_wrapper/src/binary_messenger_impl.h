#ifndef VELMORA_FLUTTER_BINARY_MESSENGER_IMPL_H_
#define VELMORA_FLUTTER_BINARY_MESSENGER_IMPL_H_

#include <flutter_messenger.h>

#include <map>
#include <memory>
#include <string>

#include "flutter/binary_messenger.h"

namespace flutter {

// The messenger over the engine library's C messenger. It must not outlive
// the native engine's messenger while handlers are installed.
class BinaryMessengerImpl : public BinaryMessenger {
 public:
  explicit BinaryMessengerImpl(FlutterDesktopMessengerRef messenger) : messenger_(messenger) {}
  ~BinaryMessengerImpl() override = default;

  BinaryMessengerImpl(const BinaryMessengerImpl&) = delete;
  BinaryMessengerImpl& operator=(const BinaryMessengerImpl&) = delete;

  void Send(const std::string& channel, const uint8_t* message, size_t message_size,
            BinaryReply reply = nullptr) const override;
  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

 private:
  static void OnMessage(FlutterDesktopMessengerRef messenger, const FlutterDesktopMessage* message,
                        void* user_data);

  FlutterDesktopMessengerRef messenger_;
  // Shared so that a handler that replaces or removes itself while it runs
  // stays alive until it returns.
  std::map<std::string, std::shared_ptr<BinaryMessageHandler>> handlers_;
};

}  // namespace flutter

#endif  // VELMORA_FLUTTER_BINARY_MESSENGER_IMPL_H_
