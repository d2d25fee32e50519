#ifndef RUNNER_APP_CHANNEL_H_
#define RUNNER_APP_CHANNEL_H_

#include <flutter/encodable_value.h>
#include <flutter/flutter_view_controller.h>
#include <flutter/method_call.h>
#include <flutter/method_channel.h>
#include <flutter/method_result.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class ObjectStorageClient;

inline constexpr const char* const kChannelName = "app.channel";
inline constexpr const char* const kUploadFileMethod = "uploadFile";
inline constexpr const char* const kDownloadFileMethod = "downloadFile";
inline constexpr const char* const kDeleteFileMethod = "deleteFile";
inline constexpr const char* const kUploadFileCompletionMethod = "uploadFileCompletionHandle";
inline constexpr const char* const kDownloadFileCompletionMethod = "downloadFileCompletionHandle";
inline constexpr const char* const kDeleteFileCompletionMethod = "deleteFileCompletionHandle";

// Builds the storage client of one operation, on the operation's worker thread.
using StorageClientFactory = std::function<std::unique_ptr<ObjectStorageClient>()>;

// Replaces how the transfer workers build their client (an empty factory
// restores the plain constructor). Lets tests inject a failing client; set it
// only while no operation runs.
void SetStorageClientFactory(StorageClientFactory factory);

// The native end of "app.channel": routes each call to the handler registered
// under its method name. Everything runs on the platform thread.
class AppChannel {
 public:
  // Takes the address of the call's argument map (an EncodableMap that lives
  // only while the handler runs); the result becomes the call's reply.
  using Handler = std::function<bool(void*)>;

  static AppChannel* GetInstance();

  AppChannel(const AppChannel&) = delete;
  AppChannel& operator=(const AppChannel&) = delete;

  // Creates the channel on the messenger of the controller's engine. Keeps no
  // pointer to the controller.
  void Initialize(flutter::FlutterViewController* controller);

  void RegisterMethods();
  void RegisterHandler(const std::string& name, Handler handler);

  void HandleMethodCall(
      const flutter::MethodCall<flutter::EncodableValue>& call,
      std::unique_ptr<flutter::MethodResult<flutter::EncodableValue>> result);

  bool HandleUploadFile(void* arguments);
  bool HandleDownloadFile(void* arguments);
  bool HandleDeleteFile(void* arguments);

 private:
  struct Transfer;
  // Each method's name, argument keys, completion method and handler, one
  // entry per method; RegisterMethods and the dispatcher read them from here.
  static const Transfer kUploadTransfer;
  static const Transfer kDownloadTransfer;
  static const Transfer kDeleteTransfer;
  static const Transfer* const kTransfers[3];  // in registration order
  static const Transfer* FindTransfer(const std::string& method);

  AppChannel() = default;
  ~AppChannel() = default;

  template <typename Outcome, typename Run, typename Complete, typename Reply>
  bool RunTransfer(const Transfer& transfer, void* arguments, Run run,
                   Complete complete, Reply reply);

  // Declared first so that it is destroyed last, after the handlers.
  std::shared_ptr<flutter::MethodChannel<flutter::EncodableValue>> channel_;
  std::unordered_map<std::string, Handler> handlers_;
};

#endif  // RUNNER_APP_CHANNEL_H_
