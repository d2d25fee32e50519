/*
 * Runs one HTTP exchange over a Poco stream socket: connect, send the request, read the answer's
 * head, then read its body under the framing the caller passes to StartBody. ReadLine pulls socket
 * data into pending_ and may read past the head; Receive hands those leftover bytes out first, so
 * body reads never lose what the head reader over-read. head_bytes_ and the constants bound a
 * head's size, line length, field count and number of interim answers. ReadBody keeps framing_,
 * body_left_, chunked_ and body_done_ across calls, so StartBody must come after ReadHead and
 * before the first body read.
 */
#include "http_connection.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

#include "Poco/Exception.h"
#include "Poco/Net/SocketAddress.h"
#include "Poco/Timespan.h"
#include "sdk_text.h"

namespace cos_sdk {

namespace {

// Bounds of an answer's head; honest answers stay far below them.
constexpr size_t kMaxHeadLine = 16 * 1024;
// Counted over all the heads ReadHead reads, interim answers included, since ReadHead does not
// reset head_bytes_.
constexpr size_t kMaxHeadBytes = 256 * 1024;
constexpr size_t kMaxHeaderFields = 200;
constexpr int kMaxInterimAnswers = 32;
constexpr size_t kHeadReadPiece = 16 * 1024;

// Poco::Timespan counts microseconds, so milliseconds are scaled by 1000.
Poco::Timespan Millis(uint64_t ms) {
  return Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(ms) * 1000);
}

}  // namespace

HttpConnection::Outcome HttpConnection::Connect(const std::string& host, uint16_t port,
                                                uint64_t connect_ms, uint64_t receive_ms,
                                                std::string* error) {
  // Kept for the error messages of every later call.
  target_ = host + ":" + std::to_string(port);
  try {
    Poco::Net::SocketAddress address(host, port);
    // Zero means no limit: the plain connect is used and no time-outs are set here.
    if (connect_ms > 0)
      socket_.connect(address, Millis(connect_ms));
    else
      socket_.connect(address);
    if (receive_ms > 0) {
      socket_.setReceiveTimeout(Millis(receive_ms));
      // The receive time-out also bounds each send.
      socket_.setSendTimeout(Millis(receive_ms));
    }
    // Disables Nagle's algorithm, so small request writes go out without delay.
    socket_.setNoDelay(true);
    return Outcome::kOk;
  } catch (const Poco::Exception& e) {
    *error = "cannot connect to " + target_ + ": " + SingleLine(e.displayText());
  } catch (const std::exception& e) {
    *error = "cannot connect to " + target_ + ": " + SingleLine(e.what());
  }
  return Outcome::kNetwork;
}

HttpConnection::Outcome HttpConnection::Send(const char* data, size_t length,
                                             std::string* error) {
  try {
    while (length > 0) {
      // sendBytes takes an int length, so large buffers go in pieces of at most INT_MAX, and a
      // partial send loops on the rest.
      const int n = socket_.sendBytes(data, static_cast<int>(std::min<size_t>(length, INT_MAX)));
      // A zero or negative count is treated as a dead connection rather than retried.
      if (n <= 0) {
        *error = "sending to " + target_ + " failed: the connection took no more data";
        return Outcome::kNetwork;
      }
      data += n;
      length -= static_cast<size_t>(n);
    }
    return Outcome::kOk;
  } catch (const Poco::Exception& e) {
    *error = "sending to " + target_ + " failed: " + SingleLine(e.displayText());
  } catch (const std::exception& e) {
    *error = "sending to " + target_ + " failed: " + SingleLine(e.what());
  }
  return Outcome::kNetwork;
}

HttpConnection::Outcome HttpConnection::Receive(char* buf, size_t capacity, size_t* got,
                                                std::string* error) {
  *got = 0;
  // Bytes that the head reader fetched beyond the head are served before any new socket read.
  if (pending_pos_ < pending_.size()) {
    const size_t n = std::min(capacity, pending_.size() - pending_pos_);
    std::memcpy(buf, pending_.data() + pending_pos_, n);
    pending_pos_ += n;
    *got = n;
    return Outcome::kOk;
  }
  return ReceiveFromSocket(buf, capacity, got, error);
}

HttpConnection::Outcome HttpConnection::ReceiveFromSocket(char* buf, size_t capacity,
                                                          size_t* got, std::string* error) {
  *got = 0;
  try {
    const int n = socket_.receiveBytes(buf, static_cast<int>(std::min<size_t>(capacity, INT_MAX)));
    *got = n > 0 ? static_cast<size_t>(n) : 0;
    return Outcome::kOk;
  } catch (const Poco::TimeoutException&) {
    *error = "nothing arrived within the receive time-out";
  } catch (const Poco::Exception& e) {
    *error = SingleLine(e.displayText());
  } catch (const std::exception& e) {
    *error = SingleLine(e.what());
  }
  return Outcome::kNetwork;
}

HttpConnection::Outcome HttpConnection::ReadLine(std::string* line, std::string* error) {
  for (;;) {
    // Searches only the unread part. A line ends at LF, and a CR just before it is removed.
    const size_t lf = pending_.find('\n', pending_pos_);
    if (lf != std::string::npos) {
      // The limit applies per line, not counting its end.
      if (lf - pending_pos_ > kMaxHeadLine) break;
      size_t end = lf;
      if (end > pending_pos_ && pending_[end - 1] == '\r') --end;
      line->assign(pending_, pending_pos_, end - pending_pos_);
      // head_bytes_ counts the line ends too, so kMaxHeadBytes bounds the raw size of the head.
      head_bytes_ += lf + 1 - pending_pos_;
      pending_pos_ = lf + 1;
      if (head_bytes_ > kMaxHeadBytes) {
        *error = "the answer's head from " + target_ + " is too large";
        return Outcome::kMalformed;
      }
      return Outcome::kOk;
    }
    // With no line end yet and already more than a line may hold, reading stops rather than
    // buffering without bound.
    if (pending_.size() - pending_pos_ > kMaxHeadLine) break;
    // Drops consumed bytes before growing the buffer, so pending_ holds at most one partial line
    // plus one read piece.
    pending_.erase(0, pending_pos_);
    pending_pos_ = 0;
    const size_t had = pending_.size();
    pending_.resize(had + kHeadReadPiece);
    size_t n = 0;
    std::string cause;
    const Outcome o = ReceiveFromSocket(&pending_[had], kHeadReadPiece, &n, &cause);
    // Shrinks back to the bytes actually received, so no unfilled tail stays in pending_.
    pending_.resize(had + n);
    if (o != Outcome::kOk) {
      *error = "no answer from " + target_ + ": " + cause;
      return o;
    }
    if (n == 0) {
      *error = "no answer from " + target_ + ": the connection closed " +
               (head_bytes_ == 0 && pending_.empty() ? "without an answer"
                                                     : "within the answer's head");
      return Outcome::kNetwork;
    }
  }
  *error = "a line of the answer's head from " + target_ + " is too long";
  return Outcome::kMalformed;
}

HttpConnection::Outcome HttpConnection::ReadHead(AnswerHead* head, std::string* error) {
  // Up to kMaxInterimAnswers 1xx heads are skipped, plus the final one.
  for (int answers = 0; answers <= kMaxInterimAnswers; ++answers) {
    std::string line;
    Outcome o = ReadLine(&line, error);
    if (o != Outcome::kOk) return o;
    if (!ParseStatusLine(line, &head->status, &head->reason, &head->http_1_0)) {
      *error = "the answer from " + target_ + " is not HTTP: its status line is \"" +
               SingleLine(line.substr(0, 80)) + "\"";
      head->status = -1;
      return Outcome::kMalformed;
    }
    // Each head's fields replace those of the interim answer before it.
    head->headers = HeaderFields();
    for (;;) {
      o = ReadLine(&line, error);
      if (o != Outcome::kOk) return o;
      if (line.empty()) break;
      std::string name;
      std::string value;
      // A line starting with a blank continues the previous field and is not counted as a new one.
      const bool folded = line[0] == ' ' || line[0] == '\t';
      if (folded ? !head->headers.ContinueLast(line) : !ParseHeaderLine(line, &name, &value)) {
        *error = "the answer from " + target_ + " has a malformed header line \"" +
                 SingleLine(line.substr(0, 80)) + "\"";
        return Outcome::kMalformed;
      }
      if (folded) continue;
      if (head->headers.size() >= kMaxHeaderFields) {
        *error = "the answer from " + target_ + " has too many header lines";
        return Outcome::kMalformed;
      }
      head->headers.Add(name, value);
    }
    // A head with a status of 200 or above is final; 1xx heads other than 101 loop on to the next
    // head.
    if (head->status >= 200) return Outcome::kOk;
    if (head->status == 101) {
      // Only an upgrade asked for is answered 101, and no request asks.
      *error = "the answer from " + target_ + " switches protocols, which was never asked for";
      head->status = -1;
      return Outcome::kMalformed;
    }
  }
  *error = "the answer from " + target_ + " never got past its interim answers";
  return Outcome::kMalformed;
}

// Resets all body state, including a fresh ChunkedDecoder, so an earlier body on this connection
// leaves nothing behind.
void HttpConnection::StartBody(const BodyFraming& framing) {
  framing_ = framing;
  body_left_ = framing.length;
  chunked_ = ChunkedDecoder();
  body_done_ = false;
}

HttpConnection::Outcome HttpConnection::ReadBody(char* buf, size_t capacity, size_t* got,
                                                 std::string* error) {
  *got = 0;
  size_t filled = 0;
  std::string cause;
  while (!body_done_ && filled < capacity) {
    size_t want = capacity - filled;
    // With a known length, each read is capped at what is left, so bytes after the body are never
    // taken from the socket.
    if (framing_.kind == BodyFraming::kLength) {
      if (body_left_ == 0) {
        body_done_ = true;
        break;
      }
      want = static_cast<size_t>(std::min<uint64_t>(want, body_left_));
    }
    size_t n = 0;
    if (Receive(buf + filled, want, &n, &cause) != Outcome::kOk) {
      *got = filled;
      *error = "receiving from " + target_ + " failed: " + cause;
      return Outcome::kNetwork;
    }
    // A close ends an until-close body normally but truncates a sized or chunked one.
    if (n == 0) {
      *got = filled;
      if (framing_.kind == BodyFraming::kUntilClose) {
        body_done_ = true;
        break;
      }
      *error = framing_.kind == BodyFraming::kLength
                   ? "the body ended after " + std::to_string(framing_.length - body_left_) +
                         " of " + std::to_string(framing_.length) + " bytes"
                   : std::string("the chunked body ended before its last chunk");
      return Outcome::kIncomplete;
    }
    if (framing_.kind == BodyFraming::kChunked) {
      size_t data = 0;
      // Data bytes are compacted to the front of this piece, so filled grows only by the decoded
      // count, which may be zero.
      if (!chunked_.Decode(buf + filled, n, &data)) {
        *got = filled;
        *error = "the chunked body is malformed: " + chunked_.error();
        // A grammar break makes the answer malformed; other decode failures count as an incomplete
        // body.
        return chunked_.forbidden() ? Outcome::kMalformed : Outcome::kIncomplete;
      }
      filled += data;
      if (chunked_.done()) body_done_ = true;
    } else {
      filled += n;
      if (framing_.kind == BodyFraming::kLength) body_left_ -= n;
    }
  }
  *got = filled;
  return Outcome::kOk;
}

// Reads at most limit bytes. When the body is longer, the rest stays unread and kOk is still
// returned; bytes read before an error are kept in *body.
HttpConnection::Outcome HttpConnection::ReadSmallBody(size_t limit, std::string* body,
                                                      std::string* error) {
  body->clear();
  char piece[16 * 1024];
  while (body->size() < limit) {
    size_t n = 0;
    const Outcome o = ReadBody(piece, std::min(sizeof(piece), limit - body->size()), &n, error);
    body->append(piece, n);
    if (o != Outcome::kOk) return o;
    // Zero bytes together with kOk means the body is done.
    if (n == 0) break;
  }
  return Outcome::kOk;
}

}  // namespace cos_sdk
