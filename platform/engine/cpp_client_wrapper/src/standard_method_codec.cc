/*
 * Turns method calls and their replies into the standard binary format and back, using a
 * StandardCodecSerializer. Each encoder writes into a fresh vector and returns null when the
 * writer failed. Each decoder rejects a message that does not parse fully or has bytes left over,
 * so a caller gets either a complete value or null or false. GetInstance keeps one codec per
 * serializer for the life of the process.
 */
#include "flutter/standard_method_codec.h"

#include <iostream>
#include <map>
#include <mutex>

namespace flutter {

namespace {

constexpr uint8_t kSuccessEnvelope = 0;
constexpr uint8_t kErrorEnvelope = 1;

std::unique_ptr<std::vector<uint8_t>> Finish(std::vector<uint8_t> bytes,
                                             const ByteStreamWriter& writer) {
  // MethodChannel and ReplyMethodResult treat null as an encoding failure, so partial bytes never
  // go out.
  if (writer.failed()) return nullptr;
  return std::make_unique<std::vector<uint8_t>>(std::move(bytes));
}

}  // namespace

const StandardMethodCodec& StandardMethodCodec::GetInstance(
    const StandardCodecSerializer* serializer) {
  if (serializer == nullptr) serializer = &StandardCodecSerializer::GetInstance();
  static std::mutex mutex;
  static std::map<const StandardCodecSerializer*, std::unique_ptr<StandardMethodCodec>> codecs;
  std::lock_guard<std::mutex> lock(mutex);
  // operator[] inserts an empty slot the first time a serializer is seen. The codec is built under
  // the lock, so two threads never build two codecs for one key, and the returned reference stays
  // valid because map entries and unique_ptr targets do not move.
  auto& codec = codecs[serializer];
  if (!codec) codec.reset(new StandardMethodCodec(serializer));
  return *codec;
}

std::unique_ptr<MethodCall<EncodableValue>> StandardMethodCodec::DecodeMethodCallInternal(
    const uint8_t* message, size_t message_size) const {
  // A null buffer with size 0 is let through; the first read then fails and the call is rejected.
  if (message == nullptr && message_size > 0) return nullptr;
  ByteStreamReader stream(message, message_size);
  EncodableValue name = serializer_->ReadValue(&stream);
  if (stream.failed()) return nullptr;
  const auto* method_name = std::get_if<std::string>(&name);
  if (method_name == nullptr) {
    std::cerr << "Invalid method call; method name is not a string." << std::endl;
    return nullptr;
  }
  auto arguments = std::make_unique<EncodableValue>();
  // A call with nothing after the name gets a null argument value rather than failing.
  if (stream.remaining() > 0) {
    *arguments = serializer_->ReadValue(&stream);
    // Bytes after the arguments mean the message is not what it claims to be.
    if (stream.failed() || stream.remaining() > 0) return nullptr;
  }
  return std::make_unique<MethodCall<EncodableValue>>(*method_name, std::move(arguments));
}

std::unique_ptr<std::vector<uint8_t>> StandardMethodCodec::EncodeMethodCallInternal(
    const MethodCall<EncodableValue>& method_call) const {
  std::vector<uint8_t> bytes;
  ByteStreamWriter stream(&bytes);
  serializer_->WriteValue(EncodableValue(method_call.method_name()), &stream);
  if (method_call.arguments() != nullptr) {
    serializer_->WriteValue(*method_call.arguments(), &stream);
  } else {
    // A call without arguments still writes an explicit null, so the decoder always finds an
    // argument value.
    serializer_->WriteValue(EncodableValue(), &stream);
  }
  return Finish(std::move(bytes), stream);
}

std::unique_ptr<std::vector<uint8_t>> StandardMethodCodec::EncodeSuccessEnvelopeInternal(
    const EncodableValue* result) const {
  std::vector<uint8_t> bytes;
  ByteStreamWriter stream(&bytes);
  stream.WriteByte(kSuccessEnvelope);
  serializer_->WriteValue(result != nullptr ? *result : EncodableValue(), &stream);
  return Finish(std::move(bytes), stream);
}

std::unique_ptr<std::vector<uint8_t>> StandardMethodCodec::EncodeErrorEnvelopeInternal(
    const std::string& error_code, const std::string& error_message,
    const EncodableValue* error_details) const {
  std::vector<uint8_t> bytes;
  ByteStreamWriter stream(&bytes);
  stream.WriteByte(kErrorEnvelope);
  serializer_->WriteValue(EncodableValue(error_code), &stream);
  serializer_->WriteValue(EncodableValue(error_message), &stream);
  serializer_->WriteValue(error_details != nullptr ? *error_details : EncodableValue(), &stream);
  return Finish(std::move(bytes), stream);
}

bool StandardMethodCodec::DecodeAndProcessResponseEnvelopeInternal(
    const uint8_t* response, size_t response_size, MethodResult<EncodableValue>* result) const {
  // An empty reply is the not-implemented answer, which ReplyMethodResult and the messenger send
  // as (nullptr, 0).
  if (response_size == 0) {
    if (result != nullptr) result->NotImplemented();
    return true;
  }
  if (response == nullptr) return false;
  ByteStreamReader stream(response, response_size);
  uint8_t kind = stream.ReadByte();
  if (kind == kSuccessEnvelope) {
    EncodableValue value = serializer_->ReadValue(&stream);
    if (stream.failed() || stream.remaining() > 0) return false;
    if (result != nullptr) {
      // A null value becomes Success(), so the receiving result sees nullptr rather than a pointer
      // to a null value.
      if (value.IsNull()) {
        result->Success();
      } else {
        result->Success(value);
      }
    }
    return true;
  }
  if (kind == kErrorEnvelope) {
    EncodableValue code = serializer_->ReadValue(&stream);
    EncodableValue message = serializer_->ReadValue(&stream);
    EncodableValue details = serializer_->ReadValue(&stream);
    if (stream.failed() || stream.remaining() > 0) return false;
    const auto* code_string = std::get_if<std::string>(&code);
    const auto* message_string = std::get_if<std::string>(&message);
    // The code must be a string and the message a string or null; for example a reply with an int
    // code is rejected.
    if (code_string == nullptr || (message_string == nullptr && !message.IsNull())) return false;
    if (result != nullptr) {
      result->Error(*code_string, message_string != nullptr ? *message_string : std::string(),
                    details.IsNull() ? nullptr : &details);
    }
    return true;
  }
  // An unknown envelope byte is rejected too. Returning false without answering leaves result
  // unanswered, so the caller's malformed_reply error is its first and only answer.
  return false;
}

}  // namespace flutter
