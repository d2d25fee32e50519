#ifndef COS_SDK_SRC_HTTP_ANSWER_H_
#define COS_SDK_SRC_HTTP_ANSWER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "storage_result.h"

namespace cos_sdk {

// Answer parsing without a socket: everything here works on text and bytes
// that the transport has read.

// Header fields of one answer, in the order received; names compare
// without regard to case.
class HeaderFields {
 public:
  void Add(const std::string& name, const std::string& value);
  // Unfolds a continuation line (obs-fold) into the last field's value with
  // one space. False when there is no field to continue.
  bool ContinueLast(const std::string& continuation);
  bool Has(const std::string& name) const;
  // The first value of `name`, or "".
  std::string Get(const std::string& name) const;
  std::vector<std::string> GetAll(const std::string& name) const;
  size_t size() const { return fields_.size(); }
  // One value per name (the last one), names as sent.
  std::map<std::string, std::string> ToMap() const;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// "HTTP/1.0" or "HTTP/1.1", a space, three digits 100-599, a space and a
// reason (which may be empty). False for anything else. `http_1_0`, when
// given, tells which of the two versions it is.
bool ParseStatusLine(const std::string& line, int* status, std::string* reason,
                     bool* http_1_0 = nullptr);

// "name: value" with a token as name and no blank before the colon. The
// value comes without its surrounding blanks.
bool ParseHeaderLine(const std::string& line, std::string* name, std::string* value);

// How the body of an answer is delimited.
struct BodyFraming {
  enum Kind { kUntilClose, kLength, kChunked };
  Kind kind = kUntilClose;
  uint64_t length = 0;  // kLength only
};

// Reads Content-Length and Transfer-Encoding. Returns "" and sets `framing`,
// or says why the framing is malformed: both headers, Content-Length values
// that are not plain decimal numbers or disagree, a coding other than
// "chunked", any Transfer-Encoding in an HTTP/1.0 answer (a version that has
// none, so nothing it says of one can be trusted).
std::string ParseFraming(const HeaderFields& headers, bool http_1_0, BodyFraming* framing);

// A chunked body (chunk size line with optional extensions, data, CRLF, ...,
// last chunk, trailer section, empty line), decoded as it arrives. After a
// chunk size only blanks and ";" extensions may follow; a trailer line must
// be a header field (or the continuation of one). A bare LF is taken as a
// line end, as the head reader takes it.
class ChunkedDecoder {
 public:
  // Decodes `n` bytes at `buf` in place: the data bytes among them end up
  // at buf[0..*data). False when the framing is malformed (error() says
  // why); bytes after the end of the body are ignored.
  bool Decode(char* buf, size_t n, size_t* data);
  // The last chunk and the trailer section's end were seen.
  bool done() const { return state_ == kDone; }
  const std::string& error() const { return error_; }
  // The failure broke the grammar around data that could be delimited (text
  // after a chunk size, a trailer line that is no field): the answer is not
  // HTTP. Otherwise the data itself could not be delimited: the body is not
  // whole.
  bool forbidden() const { return forbidden_; }

 private:
  enum State {
    kSize, kSizeBlank, kExtension, kSizeLf, kData, kDataCr, kDataLf,
    kTrailerStart, kTrailerName, kTrailerValue, kTrailerLf, kEndLf, kDone, kFailed
  };
  bool Fail(const std::string& why);
  bool Forbidden(const std::string& why);

  State state_ = kSize;
  uint64_t size_ = 0;       // of the chunk being read
  uint64_t remaining_ = 0;  // data bytes of it still to come
  size_t digits_ = 0;
  size_t line_length_ = 0;  // of the size or trailer line being read
  size_t trailer_lines_ = 0;
  std::string error_;
  bool forbidden_ = false;
};

// The fields of the service's XML error answer that a result carries.
struct ErrorFields {
  std::string code;
  std::string message;
  std::string resource;
  std::string request_id;
  std::string trace_id;
};

// Reads an "Error" document without building a tree and without recursion,
// nesting bounded. Returns "" when the body was read, else why not:
// "error body not understood" (another root, a document type declaration,
// too deep) or "error body is not valid XML".
std::string ParseErrorBody(const std::string& body, ErrorFields* fields);

// The failed result of an error answer (status outside 200-299): the
// service's code, message and resource, the ids from the headers or else
// from the body, every text made single-line.
StorageResult ErrorAnswerResult(int status, const std::string& reason,
                                const HeaderFields& headers, const std::string& body);

// The request and trace ids of the answer's headers into the result.
void FillIds(const HeaderFields& headers, StorageResult* result);

// The ETag as lower-case hex when it is a plain MD5 (32 hex digits, quoted
// or not), else "" (multipart or other forms say nothing about the bytes).
std::string Md5OfEtag(const std::string& etag);

}  // namespace cos_sdk

#endif  // COS_SDK_SRC_HTTP_ANSWER_H_
