#ifndef COS_SDK_SRC_HTTP_CONNECTION_H_
#define COS_SDK_SRC_HTTP_CONNECTION_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "Poco/Net/StreamSocket.h"
#include "http_answer.h"

namespace cos_sdk {

// The head of a final answer.
struct AnswerHead {
  int status = -1;
  std::string reason;  // as sent; make it single-line before showing it
  bool http_1_0 = false;
  HeaderFields headers;
};

// One HTTP/1.1 exchange over a plain socket: the SDK writes the request
// itself and reads the answer itself, bounded, so that no answer can make
// it read without end or take a malformed answer for a good one. Nothing
// here throws; failures come back as text for the result's message.
class HttpConnection {
 public:
  enum class Outcome {
    kOk,
    kNetwork,    // connection, sending or receiving failed, or timed out
    kMalformed,  // what arrived is not the HTTP this side speaks
    kIncomplete  // the body ended before its framing said it ends
  };

  HttpConnection() = default;
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Time-outs of 0 mean none. `target` ("host:port") names the peer in
  // messages.
  Outcome Connect(const std::string& host, uint16_t port, uint64_t connect_ms,
                  uint64_t receive_ms, std::string* error);
  Outcome Send(const char* data, size_t length, std::string* error);

  // The final answer's head; every interim (1xx) answer before it is
  // skipped, a few dozen at the most.
  Outcome ReadHead(AnswerHead* head, std::string* error);

  // The body after ReadHead, delimited by `framing`. Fills `buf` as far as
  // it can; *got 0 with kOk is the body's clean end.
  void StartBody(const BodyFraming& framing);
  Outcome ReadBody(char* buf, size_t capacity, size_t* got, std::string* error);

  // Up to `limit` bytes of the body, for error answers.
  Outcome ReadSmallBody(size_t limit, std::string* body, std::string* error);

  const std::string& target() const { return target_; }

 private:
  // Raw bytes: what the head reader kept first, then the socket. 0 at the
  // end of the stream.
  Outcome Receive(char* buf, size_t capacity, size_t* got, std::string* error);
  Outcome ReceiveFromSocket(char* buf, size_t capacity, size_t* got, std::string* error);
  Outcome ReadLine(std::string* line, std::string* error);

  Poco::Net::StreamSocket socket_;
  std::string target_;
  std::string pending_;  // received beyond what was consumed
  size_t pending_pos_ = 0;
  size_t head_bytes_ = 0;
  BodyFraming framing_;
  uint64_t body_left_ = 0;  // kLength
  ChunkedDecoder chunked_;
  bool body_done_ = false;
};

}  // namespace cos_sdk

#endif  // COS_SDK_SRC_HTTP_CONNECTION_H_
