// Commands that arrive from the Dart-side client, one JSON object per line.
#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <limits>

#include "engine_internal.h"

namespace velmora_engine {

namespace {

// Sends an error event. id_json is inserted raw, so callers pass either a decimal id or the
// literal null when no valid id was read.
void EmitError(FlutterDesktopEngine* engine, const std::string& id_json, const std::string& text) {
  Emit(engine, R"({"event":"error","id":)" + id_json + R"(,"message":)" + JsonString(text) + "}");
}

// Acknowledges a command whose work has run on the UI thread, echoing its numeric id.
void EmitDone(FlutterDesktopEngine* engine, int64_t id) {
  Emit(engine, R"({"event":"done","id":)" + std::to_string(id) + "}");
}

// Reads an integral number. An integer JSON value is taken directly, and a floating value only
// when it has no fraction, so 3.0 yields 3, while 3.5, a string or a missing key yield false.
bool GetInteger(const Poco::JSON::Object::Ptr& object, const std::string& key, int64_t* out) {
  if (!object->has(key)) return false;
  Poco::Dynamic::Var value = object->get(key);
  if (!value.isNumeric()) return false;
  try {
    if (value.isInteger()) {
      *out = value.convert<Poco::Int64>();
      return true;
    }
    double number = value.convert<double>();
    // The value is round-tripped through int64_t to detect a fraction: 3.5 becomes 3, which
    // compares unequal to 3.5.
    if (number != static_cast<double>(static_cast<int64_t>(number))) return false;
    *out = static_cast<int64_t>(number);
    return true;
  } catch (const Poco::Exception&) {
    return false;
  }
}

// Only a JSON string counts; a number under the key yields false rather than being converted.
bool GetString(const Poco::JSON::Object::Ptr& object, const std::string& key, std::string* out) {
  if (!object->has(key)) return false;
  Poco::Dynamic::Var value = object->get(key);
  if (!value.isString()) return false;
  *out = value.extract<std::string>();
  return true;
}

// Runs on the UI thread: hands one client message to the channel's callback.
void Deliver(FlutterDesktopEngine* engine, int64_t id, const std::string& channel,
             const std::vector<uint8_t>& data) {
  // The handle is owned by engine->handles until the engine is destroyed, so its pointer stays
  // valid after the callback returns and the callback can answer it later.
  auto owned = std::make_unique<FlutterDesktopMessageResponseHandle>();
  FlutterDesktopMessageResponseHandle* handle = owned.get();
  handle->client_id = static_cast<uint64_t>(id);
  handle->channel = channel;
  {
    std::lock_guard<std::mutex> lock(engine->handles_mutex);
    engine->handles.push_back(std::move(owned));
    // known_handles lets FlutterDesktopMessengerSendResponse recognise handles issued here before
    // it dereferences them.
    engine->known_handles.insert(handle);
  }

  auto found = engine->handlers.find(channel);
  if (found == engine->handlers.end()) {
    // When the channel has no callback, the message is answered at once with zero bytes ("not
    // implemented"), so the client still receives a response event.
    FlutterDesktopMessengerSendResponse(&engine->messenger, handle, nullptr, 0);
    return;
  }
  // The handler is copied so the call uses this callback and user data even if the callback
  // replaces or removes its own entry in handlers.
  FlutterDesktopEngine::Handler handler = found->second;
  FlutterDesktopMessage message{};
  message.struct_size = sizeof(message);
  // The channel string points into the handle rather than the argument, so the text the callback
  // sees lives as long as the handle.
  message.channel = handle->channel.c_str();
  message.message = data.empty() ? nullptr : data.data();
  message.message_size = data.size();
  message.response_handle = handle;
  handler.callback(&engine->messenger, &message, handler.user_data);
}

// Prefers the root ancestor of the view's window, but not when that root is only the holder or the
// view itself. Otherwise it falls back to engine->top_level_window, which may be null.
HWND TopLevelWindow(FlutterDesktopEngine* engine) {
  FlutterDesktopViewController* controller = engine->controller;
  if (controller != nullptr && controller->view.hwnd != nullptr) {
    HWND root = GetAncestor(controller->view.hwnd, GA_ROOT);
    if (root != nullptr && root != controller->holder && root != controller->view.hwnd) {
      return root;
    }
  }
  return engine->top_level_window;
}

}  // namespace

// Runs on the link's reader thread. It only parses and validates; any work that touches engine UI
// state is handed to PostToUi. Parse failures and bad fields become error events rather than
// exceptions.
void HandleClientLine(FlutterDesktopEngine* engine, const std::string& line) {
  Poco::JSON::Object::Ptr object;
  try {
    Poco::JSON::Parser parser;
    Poco::Dynamic::Var parsed = parser.parse(line);
    if (parsed.type() == typeid(Poco::JSON::Object::Ptr)) {
      object = parsed.extract<Poco::JSON::Object::Ptr>();
    }
  } catch (const std::exception&) {
    object = nullptr;
  }
  if (object.isNull()) {
    EmitError(engine, "null", "not a JSON object");
    return;
  }
  std::string command;
  if (!GetString(object, "command", &command)) {
    EmitError(engine, "null", "no \"command\"");
    return;
  }

  // A reply answers an earlier message the engine sent with a replyId. It carries no id of its
  // own, so its errors report a null id.
  if (command == "reply") {
    int64_t reply_id = 0;
    std::string hex;
    std::vector<uint8_t> data;
    if (!GetInteger(object, "replyId", &reply_id) || !GetString(object, "data", &hex) ||
        !HexDecode(hex, &data)) {
      EmitError(engine, "null", "reply needs \"replyId\" and hex \"data\"");
      return;
    }
    FlutterDesktopEngine::PendingReply pending{};
    {
      // pending_replies shares queue_mutex with the send path that fills it. Erasing the entry
      // here means a replyId can be answered only once; a second reply is reported as unknown.
      std::lock_guard<std::mutex> lock(engine->queue_mutex);
      auto found = engine->pending_replies.find(reply_id);
      if (found == engine->pending_replies.end()) {
        pending.reply = nullptr;
      } else {
        pending = found->second;
        engine->pending_replies.erase(found);
      }
    }
    if (pending.reply == nullptr) {
      EmitError(engine, "null", "no message waits for reply " + std::to_string(reply_id));
      return;
    }
    // The reply callback runs on the UI thread. data is copied into the lambda so its buffer lives
    // until then.
    PostToUi(engine, [pending, data] {
      pending.reply(data.empty() ? nullptr : data.data(), data.size(), pending.user_data);
    });
    return;
  }

  int64_t id = 0;
  // Ids must be positive. A response handle whose client id is 0 emits no response event, so 0 is
  // excluded.
  if (!GetInteger(object, "id", &id) || id <= 0) {
    EmitError(engine, "null", "command \"" + command + "\" needs a positive integer \"id\"");
    return;
  }
  const std::string id_json = std::to_string(id);

  if (command == "send") {
    std::string channel, hex;
    std::vector<uint8_t> data;
    if (!GetString(object, "channel", &channel) || !GetString(object, "data", &hex) ||
        !HexDecode(hex, &data)) {
      EmitError(engine, id_json, "send needs \"channel\" and hex \"data\"");
      return;
    }
    PostToUi(engine, [engine, id, channel, data] { Deliver(engine, id, channel, data); });
  } else if (command == "claim" || command == "unclaim") {
    int64_t message = 0, result = 0;
    // message must fit a UINT window message number, from 0 to the UINT maximum. result is
    // required only for claim; unclaim ignores it.
    if (!GetInteger(object, "message", &message) || message < 0 ||
        message > static_cast<int64_t>(std::numeric_limits<UINT>::max()) ||
        (command == "claim" && !GetInteger(object, "result", &result))) {
      EmitError(engine, id_json, command + " needs an integer \"message\" (and \"result\")");
      return;
    }
    const bool claim = command == "claim";
    // claimed_messages is changed in a task run on the UI thread, not on the reader thread, and
    // done is emitted only after the change.
    PostToUi(engine, [engine, id, message, result, claim] {
      if (claim) {
        engine->claimed_messages[static_cast<UINT>(message)] = static_cast<LRESULT>(result);
      } else {
        engine->claimed_messages.erase(static_cast<UINT>(message));
      }
      EmitDone(engine, id);
    });
  } else if (command == "close") {
    PostToUi(engine, [engine, id] {
      HWND window = TopLevelWindow(engine);
      // WM_CLOSE is posted rather than sent, so the close happens later from the message loop;
      // done only means the message was queued.
      if (window == nullptr || !PostMessageW(window, WM_CLOSE, 0, 0)) {
        EmitError(engine, std::to_string(id), "no top-level window to close");
        return;
      }
      EmitDone(engine, id);
    });
  } else {
    EmitError(engine, id_json, "unknown command \"" + command + "\"");
  }
}

}  // namespace velmora_engine
