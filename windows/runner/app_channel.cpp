/*
 * The native end of the method channel. Initialize creates the channel on the engine's messenger
 * and routes every incoming call to HandleMethodCall, and RegisterMethods fills handlers_ from the
 * three Transfer entries. HandleMethodCall checks the argument map against the entry's keys before
 * any storage is touched, then runs the handler and replies with its bool. Each handler goes
 * through RunTransfer, which copies the strings, runs the storage operation on a worker thread
 * while the platform thread waits, and then sends a completion call carrying the outcome. Each
 * operation gets a fresh client from the factory, or from the plain constructor when no factory is
 * set.
 */
#include "app_channel.h"

#include <flutter/standard_method_codec.h>

#include <exception>
#include <future>
#include <iostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "object_storage_client.h"

using flutter::EncodableMap;
using flutter::EncodableValue;

namespace {

// The strings a transfer reads from its call; delete leaves `path` empty.
struct TransferArguments {
  std::string path;
  std::string identifier;
};

// An argument key and the field its string goes into.
struct ArgumentKey {
  const char* name;
  // This is a pointer to member, so one loop can write each key's string into its own field. For
  // example, kPathKey puts the value under "path" into strings.path.
  std::string TransferArguments::*field;
};

constexpr ArgumentKey kPathKey = {"path", &TransferArguments::path};
constexpr ArgumentKey kIdentifierKey = {"identifier", &TransferArguments::identifier};

}  // namespace

// One method of the transfer family: what it reads, what it answers with and
// who handles it.
struct AppChannel::Transfer {
  const char* method;
  const char* operation;  // named in the line printed when the client throws
  const char* completion_method;
  // The not-a-map error names keys.front(), so every entry needs at least one key. For delete,
  // that key is "identifier".
  std::vector<ArgumentKey> keys;  // read in this order
  bool (AppChannel::*handler)(void*);
};

const AppChannel::Transfer AppChannel::kUploadTransfer = {
    kUploadFileMethod, "upload", kUploadFileCompletionMethod, {kPathKey, kIdentifierKey},
    &AppChannel::HandleUploadFile};
const AppChannel::Transfer AppChannel::kDownloadTransfer = {
    kDownloadFileMethod, "download", kDownloadFileCompletionMethod, {kPathKey, kIdentifierKey},
    &AppChannel::HandleDownloadFile};
const AppChannel::Transfer AppChannel::kDeleteTransfer = {
    kDeleteFileMethod, "delete", kDeleteFileCompletionMethod, {kIdentifierKey},
    &AppChannel::HandleDeleteFile};

// This order is both the registration order and the search order of FindTransfer.
const AppChannel::Transfer* const AppChannel::kTransfers[3] = {
    &kUploadTransfer, &kDownloadTransfer, &kDeleteTransfer};

// Returns nullptr for a name added through RegisterHandler but absent from the table.
// HandleMethodCall then skips the key checks for that call.
const AppChannel::Transfer* AppChannel::FindTransfer(const std::string& method) {
  for (const Transfer* transfer : kTransfers) {
    if (method == transfer->method) return transfer;
  }
  return nullptr;
}

namespace {

EncodableValue Key(const char* key) { return EncodableValue(std::string(key)); }

// The string under `key`; null when the key is missing or holds another type.
const std::string* StringAt(const EncodableMap& map, const char* key) {
  auto it = map.find(Key(key));
  if (it == map.end()) return nullptr;
  // get_if yields null unless the value holds std::string, so an integer under "path" reads as
  // absent here. The dispatcher tells the two cases apart with its own find.
  return std::get_if<std::string>(&it->second);
}

StorageClientFactory& ClientFactory() {
  static StorageClientFactory factory;
  return factory;
}

std::unique_ptr<ObjectStorageClient> MakeStorageClient() {
  const StorageClientFactory& factory = ClientFactory();
  // An empty factory tests false. A factory that returns null makes the Run functions below report
  // failure: "" for an upload, false otherwise.
  return factory ? factory() : std::make_unique<ObjectStorageClient>();
}

// Exception texts may span lines; the report is one line.
void PrintFailure(const std::string& what, const char* text) {
  std::string line = what + " failed: " + text;
  for (char& c : line) {
    // For example, "upload" with the text "disk\r\nfull" prints "upload failed: disk  full".
    if (c == '\r' || c == '\n') c = ' ';
  }
  std::cout << line << std::endl;
}

std::string RunUpload(const std::string& path, const std::string& identifier) {
  std::unique_ptr<ObjectStorageClient> client = MakeStorageClient();
  if (!client) return std::string();
  std::string url = client->Upload(path, identifier);
  // The client is destroyed on the worker thread that built it, before the outcome goes back.
  client.reset();
  return url;
}

bool RunDownload(const std::string& path, const std::string& identifier) {
  std::unique_ptr<ObjectStorageClient> client = MakeStorageClient();
  if (!client) return false;
  bool value = client->Download(path, identifier);
  client.reset();
  return value;
}

bool RunDelete(const std::string& identifier) {
  std::unique_ptr<ObjectStorageClient> client = MakeStorageClient();
  if (!client) return false;
  bool value = client->Delete(identifier);
  client.reset();
  return value;
}

}  // namespace

void SetStorageClientFactory(StorageClientFactory factory) {
  ClientFactory() = std::move(factory);
}

AppChannel* AppChannel::GetInstance() {
  static AppChannel instance;
  return &instance;
}

void AppChannel::Initialize(flutter::FlutterViewController* controller) {
  // With no controller or engine, no channel is made and no handlers are registered.
  if (controller == nullptr || controller->engine() == nullptr) return;
  flutter::BinaryMessenger* messenger = controller->engine()->messenger();
  const flutter::StandardMethodCodec& codec =
      flutter::StandardMethodCodec::GetInstance();
  channel_ = std::make_shared<flutter::MethodChannel<EncodableValue>>(
      messenger, kChannelName, &codec);
  channel_->SetMethodCallHandler(
      [this](const flutter::MethodCall<EncodableValue>& call,
             std::unique_ptr<flutter::MethodResult<EncodableValue>> result) {
        HandleMethodCall(call, std::move(result));
      });
  RegisterMethods();
}

void AppChannel::RegisterMethods() {
  for (const Transfer* transfer : kTransfers) {
    RegisterHandler(transfer->method, [this, handler = transfer->handler](void* arguments) {
      return (this->*handler)(arguments);
    });
  }
}

void AppChannel::RegisterHandler(const std::string& name, Handler handler) {
  // operator[] replaces a handler already stored under the name, so the last registration wins.
  handlers_[name] = handler;
}

void AppChannel::HandleMethodCall(
    const flutter::MethodCall<EncodableValue>& call,
    std::unique_ptr<flutter::MethodResult<EncodableValue>> result) {
  const std::string& name = call.method_name();
  auto it = handlers_.find(name);
  if (it == handlers_.end()) {
    // An unknown method gets NotImplemented rather than an error reply.
    result->NotImplemented();
    return;
  }

  // Bad arguments are the caller's fault: say which, and touch no storage.
  const Transfer* transfer = FindTransfer(name);
  const EncodableValue* arguments = call.arguments();
  const EncodableMap* map =
      arguments ? std::get_if<EncodableMap>(arguments) : nullptr;
  if (map == nullptr) {
    std::string message = name + ": the argument must be a map";
    if (transfer != nullptr) {
      // For example, deleteFile called with a list gets: deleteFile: the argument must be a map
      // with the string "identifier".
      message += " with the string \"" + std::string(transfer->keys.front().name) + "\"";
    }
    result->Error("invalid_arguments", message);
    return;
  }
  if (transfer != nullptr) {
    for (const ArgumentKey& key : transfer->keys) {
      if (StringAt(*map, key.name) != nullptr) continue;
      // This separates an absent key from a key of another type. For example, uploadFile with
      // "path": 5 gets: uploadFile: "path" must be a string.
      const bool missing = map->find(Key(key.name)) == map->end();
      result->Error("invalid_arguments",
                    name + ": \"" + key.name + "\" " +
                        (missing ? "is missing" : "must be a string"));
      return;
    }
  }

  // A copy: re-registering the name from inside the handler must not destroy
  // the running handler.
  Handler handler = it->second;
  bool value = false;
  try {
    EncodableMap copy(*map);
    // The handler receives a copy of the map, so it cannot alter the call's own arguments.
    value = handler(&copy);
  } catch (const std::exception& e) {
    PrintFailure(name, e.what());
    value = false;
  } catch (...) {
    PrintFailure(name, "unknown exception");
    value = false;
  }
  // The reply is always Success with a bool. A thrown exception is printed and becomes false,
  // never a channel error.
  result->Success(EncodableValue(value));
}

template <typename Outcome, typename Run, typename Complete, typename Reply>
bool AppChannel::RunTransfer(const Transfer& transfer, void* arguments, Run run,
                             Complete complete, Reply reply) {
  // A direct caller that passes null gets false, and no completion call is sent.
  if (arguments == nullptr) return false;
  const EncodableMap map = *static_cast<const EncodableMap*>(arguments);
  TransferArguments strings;
  for (const ArgumentKey& key : transfer.keys) {
    const std::string* value = StringAt(map, key.name);
    // The dispatcher answers such calls itself; a direct caller gets false.
    if (value == nullptr) return false;
    strings.*key.field = *value;
  }

  // The platform thread waits here, so `strings` outlives the worker.
  Outcome outcome{};
  try {
    std::future<Outcome> result =
        std::async(std::launch::async, [&run, &strings] { return run(strings); });
    outcome = result.get();
  } catch (const std::exception& e) {
    PrintFailure(transfer.operation, e.what());
    // A thrown operation resets the outcome to a value-initialized Outcome: "" for upload, false
    // for the others. A completion call is still sent after it.
    outcome = Outcome{};
  } catch (...) {
    PrintFailure(transfer.operation, "unknown exception");
    outcome = Outcome{};
  }

  const EncodableMap data = complete(outcome, strings);
  // The completion call goes out on success and on failure alike. It is skipped only when
  // Initialize made no channel.
  if (channel_) {
    channel_->InvokeMethod(transfer.completion_method,
                           std::make_unique<EncodableValue>(data));
  }
  // The call's reply comes from reply(outcome), separately from the completion data.
  return reply(outcome);
}

bool AppChannel::HandleUploadFile(void* arguments) {
  return RunTransfer<std::string>(
      kUploadTransfer, arguments,
      [](const TransferArguments& a) { return RunUpload(a.path, a.identifier); },
      [](const std::string& url, const TransferArguments& a) {
        EncodableMap data;
        // A failed upload still reports its path and identifier, with accessUrl set to "".
        data[Key("accessUrl")] = EncodableValue(url);
        data[Key("path")] = EncodableValue(a.path);
        data[Key("identifier")] = EncodableValue(a.identifier);
        return data;
      },
      // Only an access URL means the object arrived.
      [](const std::string& url) { return !url.empty(); });
}

bool AppChannel::HandleDownloadFile(void* arguments) {
  return RunTransfer<bool>(
      kDownloadTransfer, arguments,
      [](const TransferArguments& a) { return RunDownload(a.path, a.identifier); },
      [](bool value, const TransferArguments& a) {
        EncodableMap data;
        data[Key("success")] = EncodableValue(value);
        data[Key("path")] = EncodableValue(a.path);
        data[Key("identifier")] = EncodableValue(a.identifier);
        return data;
      },
      [](bool value) { return value; });
}

bool AppChannel::HandleDeleteFile(void* arguments) {
  return RunTransfer<bool>(
      kDeleteTransfer, arguments,
      [](const TransferArguments& a) { return RunDelete(a.identifier); },
      [](bool value, const TransferArguments&) {
        // The delete completion carries only success, without the identifier.
        EncodableMap data;
        data[Key("success")] = EncodableValue(value);
        return data;
      },
      [](bool value) { return value; });
}
