/*
 * Adapts the engine library's C messenger to std::function callbacks. An outgoing reply is boxed
 * on the heap and handed to the library as user data, to be unboxed and freed by OnReply. Incoming
 * messages reach the static OnMessage, which looks up the handler stored for the channel in
 * handlers_ and gives it a reply that sends at most one response.
 */
#include "binary_messenger_impl.h"

#include <iostream>

namespace flutter {

namespace {

void OnReply(const uint8_t* data, size_t data_size, void* user_data) {
  // Takes ownership of the box made in Send, so the box is freed when this returns, after the
  // reply has run once.
  std::unique_ptr<BinaryReply> reply(static_cast<BinaryReply*>(user_data));
  if (*reply) (*reply)(data, data_size);
}

}  // namespace

void BinaryMessengerImpl::Send(const std::string& channel, const uint8_t* message,
                               size_t message_size, BinaryReply reply) const {
  if (!reply) {
    FlutterDesktopMessengerSend(messenger_, channel.c_str(), message, message_size);
    return;
  }
  auto* pending = new BinaryReply(std::move(reply));
  // A false return is taken to mean OnReply will never run, so the box is freed here and the reply
  // is never called.
  if (!FlutterDesktopMessengerSendWithReply(messenger_, channel.c_str(), message, message_size,
                                            OnReply, pending)) {
    delete pending;
  }
}

void BinaryMessengerImpl::SetMessageHandler(const std::string& channel,
                                            BinaryMessageHandler handler) {
  if (!handler) {
    handlers_.erase(channel);
    FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), nullptr, nullptr);
    return;
  }
  handlers_[channel] = std::make_shared<BinaryMessageHandler>(std::move(handler));
  // This object is passed as the callback's user data, so it must stay at its address while any of
  // its callbacks is installed.
  FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), &BinaryMessengerImpl::OnMessage,
                                     this);
}

void BinaryMessengerImpl::OnMessage(FlutterDesktopMessengerRef messenger,
                                    const FlutterDesktopMessage* message, void* user_data) {
  auto* self = static_cast<BinaryMessengerImpl*>(user_data);
  const FlutterDesktopMessageResponseHandle* handle = message->response_handle;
  const std::string channel = message->channel != nullptr ? message->channel : "";
  auto it = self->handlers_.find(channel);
  if (it == self->handlers_.end()) {
    // Not ours (any more): the caller still gets its one answer.
    FlutterDesktopMessengerSendResponse(messenger, handle, nullptr, 0);
    return;
  }
  std::shared_ptr<BinaryMessageHandler> handler = it->second;
  // The flag is captured by value as a shared_ptr, so every copy of reply shares it and a handler
  // that copies reply still answers at most once.
  auto answered = std::make_shared<bool>(false);
  BinaryReply reply = [messenger, handle, answered, channel](const uint8_t* data, size_t size) {
    if (*answered) {
      std::cerr << "A message on channel " << channel
                << " was answered more than once; the later answer is dropped." << std::endl;
      return;
    }
    *answered = true;
    FlutterDesktopMessengerSendResponse(messenger, handle, data, size);
  };
  (*handler)(message->message, message->message_size, std::move(reply));
}

}  // namespace flutter
