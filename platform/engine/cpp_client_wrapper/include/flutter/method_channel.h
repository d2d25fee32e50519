#ifndef VELMORA_FLUTTER_METHOD_CHANNEL_H_
#define VELMORA_FLUTTER_METHOD_CHANNEL_H_

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "binary_messenger.h"
#include "method_call.h"
#include "method_codec.h"
#include "method_result.h"

namespace flutter {

template <typename T>
using MethodCallHandler =
    std::function<void(const MethodCall<T>& call, std::unique_ptr<MethodResult<T>> result)>;

namespace internal {

// The result of an incoming call: encodes the answer and sends it as the
// reply of the message the call came in.
template <typename T>
class ReplyMethodResult : public MethodResult<T> {
 public:
  ReplyMethodResult(BinaryReply reply, const MethodCodec<T>* codec, std::string channel)
      : reply_(std::move(reply)), codec_(codec), channel_(std::move(channel)) {}

 protected:
  void SuccessInternal(const T* result) override { Send(codec_->EncodeSuccessEnvelope(result)); }
  void ErrorInternal(const std::string& code, const std::string& message,
                     const T* details) override {
    Send(codec_->EncodeErrorEnvelope(code, message, details));
  }
  void NotImplementedInternal() override { reply_(nullptr, 0); }

 private:
  void Send(std::unique_ptr<std::vector<uint8_t>> bytes) {
    if (!bytes) {
      // The caller still gets its one answer, if not the intended one.
      std::cerr << "Unable to encode the reply on channel " << channel_ << std::endl;
      reply_(nullptr, 0);
      return;
    }
    reply_(bytes->data(), bytes->size());
  }

  BinaryReply reply_;
  const MethodCodec<T>* codec_;
  std::string channel_;
};

}  // namespace internal

// Method calls over a named channel of a messenger. The channel neither owns
// nor, when destroyed, touches the messenger; without one (an engine that is
// not running) it does nothing.
template <typename T>
class MethodChannel {
 public:
  MethodChannel(BinaryMessenger* messenger, const std::string& name, const MethodCodec<T>* codec)
      : messenger_(messenger), name_(name), codec_(codec) {}
  ~MethodChannel() = default;

  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  // Sends a call; result, when given, gets the answer.
  void InvokeMethod(const std::string& method, std::unique_ptr<T> arguments,
                    std::unique_ptr<MethodResult<T>> result = nullptr) const {
    if (messenger_ == nullptr) {
      if (result) result->Error("no_messenger", "The channel has no messenger.");
      return;
    }
    MethodCall<T> call(method, std::move(arguments));
    std::unique_ptr<std::vector<uint8_t>> message = codec_->EncodeMethodCall(call);
    if (!message) {
      std::cerr << "Unable to encode method call " << method << " on channel " << name_
                << std::endl;
      if (result) result->Error("encoding_failed", "The call's arguments cannot be encoded.");
      return;
    }
    if (!result) {
      messenger_->Send(name_, message->data(), message->size());
      return;
    }
    std::shared_ptr<MethodResult<T>> shared_result(std::move(result));
    const MethodCodec<T>* codec = codec_;
    std::string name = name_;
    BinaryReply reply = [shared_result, codec, name](const uint8_t* data, size_t size) {
      if (!codec->DecodeAndProcessResponseEnvelope(data, size, shared_result.get())) {
        std::cerr << "Unable to decode the reply on channel " << name << std::endl;
        shared_result->Error("malformed_reply", "The reply cannot be decoded.");
      }
    };
    messenger_->Send(name_, message->data(), message->size(), std::move(reply));
  }

  // Installs the one handler of this channel's name on the messenger
  // (replacing any other); null removes it.
  void SetMethodCallHandler(MethodCallHandler<T> handler) const {
    if (messenger_ == nullptr) return;
    if (!handler) {
      messenger_->SetMessageHandler(name_, nullptr);
      return;
    }
    const MethodCodec<T>* codec = codec_;
    std::string name = name_;
    BinaryMessageHandler binary_handler = [handler, codec, name](
                                              const uint8_t* message, size_t message_size,
                                              BinaryReply reply) {
      std::unique_ptr<MethodCall<T>> call = codec->DecodeMethodCall(message, message_size);
      if (!call) {
        std::cerr << "Unable to construct method call from message on channel " << name
                  << std::endl;
        reply(nullptr, 0);
        return;
      }
      handler(*call, std::make_unique<internal::ReplyMethodResult<T>>(std::move(reply), codec,
                                                                       name));
    };
    messenger_->SetMessageHandler(name_, std::move(binary_handler));
  }

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  const MethodCodec<T>* codec_;
};

}  // namespace flutter

#endif  // VELMORA_FLUTTER_METHOD_CHANNEL_H_
