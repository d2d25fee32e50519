#ifndef VELMORA_PLATFORM_ENGINE_SRC_DART_SIDE_LINK_H_
#define VELMORA_PLATFORM_ENGINE_SRC_DART_SIDE_LINK_H_

#include <winsock2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velmora_engine {

// One connection to a Dart-side client over loopback TCP, carrying lines of
// text. The engine connects out to the client, so the client is listening
// before the engine exists and no event can be emitted into the void.
class DartSideLink {
 public:
  using LineHandler = std::function<void(const std::string& line)>;

  // Parses "127.0.0.1:<port>"; anything else is refused (false).
  static bool ParseAddress(const std::string& text, unsigned short* port);

  // Connects to 127.0.0.1:port, retrying for a few seconds. Null on failure.
  // on_line runs on the link's reader thread, once per received line;
  // on_gone there too, once, when the client has gone away.
  static std::unique_ptr<DartSideLink> Connect(unsigned short port, LineHandler on_line,
                                               std::function<void()> on_gone);

  ~DartSideLink();
  DartSideLink(const DartSideLink&) = delete;
  DartSideLink& operator=(const DartSideLink&) = delete;

  // Sends one line (a line end is added). Safe from any thread; lines go out
  // in the order of the calls.
  void WriteLine(const std::string& line);

  // False once the client has gone or the link is closed.
  bool IsOpen() const { return !gone_; }

  // Sends what is written, tells the client that nothing more follows and
  // stops the reader. Idempotent.
  void Close();

 private:
  DartSideLink(SOCKET socket, LineHandler on_line, std::function<void()> on_gone);
  void ReadLoop();
  void ReadLines();

  SOCKET socket_;
  LineHandler on_line_;
  std::function<void()> on_gone_;
  std::atomic<bool> gone_{false};
  std::mutex write_mutex_;
  bool write_broken_ = false;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
  bool closed_ = false;
};

}  // namespace velmora_engine

#endif  // VELMORA_PLATFORM_ENGINE_SRC_DART_SIDE_LINK_H_
