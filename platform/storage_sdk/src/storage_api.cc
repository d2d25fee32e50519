#include "storage_api.h"

#include <windows.h>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Poco/Exception.h"
#include "Poco/Net/Net.h"
#include "cos_defines.h"
#include "cos_log.h"
#include "cos_sign.h"
#include "cos_sysconfig.h"
#include "fast_md5.h"
#include "http_answer.h"
#include "http_connection.h"
#include "local_file.h"
#include "request_target.h"
#include "sdk_text.h"
#include "storage_errors.h"
#include "velmora_settings.h"

// windows.h maps GetObject to GetObjectW.
#ifdef GetObject
#undef GetObject
#endif

namespace cos_sdk {

namespace {

namespace code = error_code;

// Large pieces: every socket and file call is dear under Wine. Sends gain
// up to 4 MiB; receives do best near 1 MiB.
constexpr size_t kDownloadPiece = 1 << 20;
constexpr size_t kUploadPiece = 4 << 20;
constexpr size_t kUploadRing = 3;
// A body up to this size goes out with the head in one send and is
// digested inline: a thread would cost more than its MD5.
constexpr size_t kInlineUpload = 1 << 20;
// Error answers are small; anything beyond this is not read.
constexpr size_t kMaxErrorBody = 64 * 1024;

std::once_flag g_network_once;

StorageResult Failure(const char* error_code, const std::string& message, int status = -1) {
  StorageResult r;
  r.SetSucc(false);
  r.SetHttpStatus(status);
  r.SetErrorCode(error_code);
  r.SetErrorMsg(message);
  return r;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool FitsHeaderLine(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// Where the request goes and what its Host header says.
struct Endpoint {
  std::string host;
  uint16_t port = 80;
  std::string host_header;
};

bool ResolveEndpoint(const CosConfig& config, const std::string& bucket_host, Endpoint* ep,
                     std::string* error) {
  const CosSysConfig& sys = CosSysConfig::Instance();
  const bool use_intranet = config.IsIntranetSet() ? config.IsUseIntranet() : sys.IsUseIntranet();
  const std::string intranet = config.IsIntranetSet() ? config.GetIntranetAddr()
                                                      : sys.GetIntranetAddr();
  const std::string dest =
      !config.GetDestDomain().empty() ? config.GetDestDomain() : sys.GetDestDomain();
  std::string connect_to = bucket_host;
  ep->host_header = bucket_host;
  if (use_intranet && !intranet.empty()) {
    connect_to = intranet;
  } else if (!dest.empty()) {
    connect_to = dest;
    if (sys.IsDomainSameToHost()) ep->host_header = dest;
  }
  if (!SplitHostPort(connect_to, &ep->host, &ep->port)) {
    *error = "unusable endpoint address \"" + connect_to + "\"";
    return false;
  }
  return true;
}

// One request and its answer on a connection of its own.
class Exchange {
 public:
  // Signs the request and writes its head. `body_headers` are sent and
  // signed besides the request's own.
  bool Prepare(const CosConfig& config, const std::string& bucket_host, const ObjectReq& req,
               const std::map<std::string, std::string>& body_headers, StorageResult* failure) {
    std::string error;
    if (!ResolveEndpoint(config, bucket_host, &endpoint_, &error)) {
      *failure = Failure(code::kInvalidArgument, error);
      return false;
    }
    std::map<std::string, std::string> headers = req.GetHeaders();
    for (const auto& kv : body_headers) headers[kv.first] = kv.second;
    headers["Host"] = endpoint_.host_header;
    for (const auto& kv : headers) {
      if (kv.first.empty() || !FitsHeaderLine(kv.first + kv.second) ||
          kv.first.find(':') != std::string::npos) {
        *failure = Failure(code::kInvalidArgument,
                           "the request header \"" + SingleLine(kv.first) + "\" cannot be sent");
        return false;
      }
    }
    const CosSysConfig& sys = CosSysConfig::Instance();
    const std::string uri = EncodePath(req.GetObjectName()) + EncodeQuery(req.GetParams());
    const std::string authorization =
        CosSign::Sign(config.GetAccessKey(), config.GetSecretKey(), req.GetMethod(),
                      "/" + req.GetObjectName(), req.GetParams(), headers,
                      sys.GetAuthExpiredTime());
    if (!FitsHeaderLine(authorization) || !FitsHeaderLine(req.GetMethod())) {
      *failure = Failure(code::kInvalidArgument, "the request cannot be signed and sent");
      return false;
    }
    head_ = req.GetMethod() + " " + uri + " HTTP/1.1\r\nHost: " + endpoint_.host_header + "\r\n";
    for (const auto& kv : headers) {
      if (kv.first != "Host") head_ += kv.first + ": " + kv.second + "\r\n";
    }
    head_ += std::string("User-Agent: ") + kUserAgent + "\r\nAuthorization: " + authorization +
             "\r\nConnection: close\r\n\r\n";
    SDK_LOG_INFO("%s %s host=%s via %s:%u", req.GetMethod().c_str(), uri.c_str(),
                 endpoint_.host_header.c_str(), endpoint_.host.c_str(),
                 static_cast<unsigned>(endpoint_.port));
    return true;
  }

  const std::string& head() const { return head_; }
  HttpConnection& connection() { return connection_; }

  bool Connect(StorageResult* failure) {
    const CosSysConfig& sys = CosSysConfig::Instance();
    std::string error;
    if (connection_.Connect(endpoint_.host, endpoint_.port, sys.GetConnTimeoutInms(),
                            sys.GetRecvTimeoutInms(), &error) != HttpConnection::Outcome::kOk) {
      *failure = Failure(code::kNetworkError, error);
      return false;
    }
    return true;
  }

  bool Send(const char* data, size_t length, StorageResult* failure) {
    std::string error;
    if (connection_.Send(data, length, &error) != HttpConnection::Outcome::kOk) {
      *failure = Failure(code::kNetworkError, error);
      return false;
    }
    return true;
  }

  // The final answer's head, its framing checked; the headers go to `resp`.
  bool Receive(BaseResp* resp, StorageResult* failure) {
    std::string error;
    const HttpConnection::Outcome o = connection_.ReadHead(&answer_, &error);
    if (o != HttpConnection::Outcome::kOk) {
      *failure = Failure(o == HttpConnection::Outcome::kMalformed ? code::kInvalidResponse
                                                                  : code::kNetworkError,
                         error);
      return false;
    }
    if (resp) resp->SetHeaders(answer_.headers.ToMap());
    const std::string problem = ParseFraming(answer_.headers, answer_.http_1_0, &framing_);
    if (!problem.empty()) {
      *failure = Failure(code::kInvalidResponse, problem, answer_.status);
      FillIds(answer_.headers, failure);
      return false;
    }
    connection_.StartBody(framing_);
    return true;
  }

  int status() const { return answer_.status; }
  bool IsSuccessStatus() const { return answer_.status >= 200 && answer_.status <= 299; }
  const AnswerHead& answer() const { return answer_; }
  const BodyFraming& framing() const { return framing_; }

  // The failed result of an error answer, its body read within bounds.
  StorageResult ErrorResult() {
    std::string body;
    std::string ignored;  // a cut error body still says what it can
    connection_.ReadSmallBody(kMaxErrorBody, &body, &ignored);
    return ErrorAnswerResult(answer_.status, answer_.reason, answer_.headers, body);
  }

  // The status and ids of a success answer into `result`.
  void FillSuccess(StorageResult* result) const {
    result->SetHttpStatus(answer_.status);
    FillIds(answer_.headers, result);
  }

 private:
  Endpoint endpoint_;
  std::string head_;
  HttpConnection connection_;
  AnswerHead answer_;
  BodyFraming framing_;
};

// A request without a body: prepared, sent and its answer's head read.
bool ExchangeWithoutBody(const CosConfig& config, const std::string& bucket_host,
                         const ObjectReq& req, BaseResp* resp, Exchange* ex,
                         StorageResult* failure) {
  return ex->Prepare(config, bucket_host, req, {}, failure) && ex->Connect(failure) &&
         ex->Send(ex->head().data(), ex->head().size(), failure) && ex->Receive(resp, failure);
}

// Checks of a by-file request before anything is opened or sent. The key
// and the path are the caller's text: shown single-line, like the server's,
// and `shown` is the path as every message names it.
bool CheckLocalPath(const ObjectReq& req, const LocalFileOption& local, std::wstring* wide,
                    std::string* shown, StorageResult* failure) {
  // An empty key names the bucket itself, where an upload must never land.
  if (req.GetObjectName().empty()) {
    *failure = Failure(code::kInvalidArgument, "the object key is empty");
    return false;
  }
  if (local.IsLocalPathFromKey()) {
    const std::string problem = LocalKeyProblem(req.GetObjectName());
    if (!problem.empty()) {
      *failure = Failure(code::kInvalidArgument, "no local file path was given and " + problem);
      return false;
    }
  }
  const std::string& path = local.GetLocalFilePath();
  *shown = SingleLine(path);
  // The system takes a name up to its first NUL: "a\0/b" would open "a".
  if (path.find('\0') != std::string::npos) {
    *failure = Failure(code::kInvalidArgument, "local file path holds a NUL character: " + *shown);
    return false;
  }
  if (!ToWide(path, local.IsWideCharPath(), wide) || wide->empty()) {
    *failure = Failure(code::kInvalidArgument, "local file path is not valid text: " + *shown);
    return false;
  }
  return true;
}

void LogOutcome(const char* op, const ObjectReq& req, const StorageResult& r) {
  const std::string key = SingleLine(req.GetObjectName());
  if (r.IsSucc()) {
    SDK_LOG_INFO("%s %s done, status %d", op, key.c_str(), r.GetHttpStatus());
  } else {
    SDK_LOG_ERR("%s %s failed, status %d, code %s, message %s, request id %s", op, key.c_str(),
                r.GetHttpStatus(), r.GetErrorCode().c_str(), r.GetErrorMsg().c_str(),
                r.GetXCosRequestId().c_str());
  }
}

// The first plain-MD5 ETag that is not `sent_md5`, or "". Every one is
// checked: the response hands the caller the last one, a check the first.
std::string MismatchedEtag(const HeaderFields& headers, const std::string& sent_md5) {
  for (const std::string& etag : headers.GetAll("ETag")) {
    const std::string md5 = Md5OfEtag(etag);
    if (!md5.empty() && md5 != sent_md5) return md5;
  }
  return std::string();
}

StorageResult UnexpectedFailure(const char* op, const std::string& what) {
  try {
    return Failure(code::kUnexpectedError,
                   std::string(op) + " stopped on an unexpected error: " + SingleLine(what));
  } catch (...) {
    StorageResult r;  // not even the message could be built
    return r;
  }
}

// Every public operation runs through here: nothing it throws leaves the
// SDK, and whatever it owned (its temporary file among them) is gone when
// the failure comes back.
template <typename Operation>
StorageResult Guarded(const char* op, const ObjectReq& req, Operation&& operation) {
  StorageResult result;
  try {
    result = operation();
  } catch (const Poco::Exception& e) {
    result = UnexpectedFailure(op, e.displayText());
  } catch (const std::exception& e) {
    result = UnexpectedFailure(op, e.what());
  } catch (...) {
    result = UnexpectedFailure(op, "an exception of unknown type");
  }
  try {
    LogOutcome(op, req, result);
  } catch (...) {
    // The log is no part of the outcome.
  }
  return result;
}

}  // namespace

StorageApi::StorageApi(const CosConfig& config) : config_(config) {
  std::call_once(g_network_once, [] { Poco::Net::initializeNetwork(); });
}

StorageApi::~StorageApi() = default;

std::string StorageApi::GetBucketHost(const std::string& bucket_name) const {
  std::string bucket = bucket_name;
  if (config_.GetAppId() != 0) {
    const std::string suffix = "-" + std::to_string(config_.GetAppId());
    if (!EndsWith(bucket, suffix)) bucket += suffix;
  }
  return bucket + ".cos." + config_.GetRegion() + "." + VELMORA_SERVICE_DOMAIN;
}

StorageResult StorageApi::PutObject(const PutObjectByFileReq& req, PutObjectByFileResp* resp) {
  return Guarded("PutObject", req, [&] { return DoPutObject(req, resp); });
}

StorageResult StorageApi::DoPutObject(const PutObjectByFileReq& req, PutObjectByFileResp* resp) {
  StorageResult result;
  std::wstring wpath;
  std::string shown;
  if (!CheckLocalPath(req, req, &wpath, &shown, &result)) return result;
  LocalFile file;
  uint64_t size = 0;
  if (!file.OpenRead(wpath) || !file.Size(&size)) {
    return Failure(code::kLocalFileError, "cannot open local file " + shown + " for reading (" +
                                              SystemErrorText(GetLastError()) + ")");
  }

  Exchange ex;
  const std::map<std::string, std::string> body_headers = {
      {"Content-Length", std::to_string(size)}, {"Content-Type", "application/octet-stream"}};
  if (!ex.Prepare(config_, GetBucketHost(req.GetBucketName()), req, body_headers, &result))
    return result;

  std::string local_error;
  auto read_piece = [&](char* into, size_t want) {
    size_t got = 0;
    if (!file.Read(into, want, &got)) {
      local_error = "reading local file " + shown + " failed (" +
                    SystemErrorText(GetLastError()) + ")";
      return false;
    }
    if (got != want) {
      local_error = "local file " + shown + " shrank while it was sent";
      return false;
    }
    return true;
  };

  std::string sent_md5;
  std::string send_error;
  uint64_t sent = 0;
  if (size <= kInlineUpload) {
    // Head and body in one piece, one send.
    const std::string& head = ex.head();
    std::vector<char> message(head.size() + static_cast<size_t>(size));
    std::copy(head.begin(), head.end(), message.begin());
    if (!read_piece(message.data() + head.size(), static_cast<size_t>(size)))
      return Failure(code::kLocalFileError, local_error);
    FastMd5 md5;
    md5.Update(message.data() + head.size(), static_cast<size_t>(size));
    sent_md5 = md5.HexDigest();
    if (!ex.Connect(&result)) return result;
    StorageResult send_failure;
    if (ex.Send(message.data(), message.size(), &send_failure))
      sent = size;
    else
      send_error = send_failure.GetErrorMsg();
  } else {
    if (!ex.Connect(&result)) return result;
    StorageResult send_failure;
    if (!ex.Send(ex.head().data(), ex.head().size(), &send_failure)) {
      send_error = send_failure.GetErrorMsg();
    } else {
      // A ring of pieces: while the worker digests one, the next ones are
      // read and sent, so that neither side waits for the other. Declared
      // before the worker, so they outlive its thread.
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(kUploadPiece, size));
      std::vector<std::vector<char>> ring(kUploadRing, std::vector<char>(piece));
      Md5Worker md5;
      for (size_t index = 0; sent < size; ++index) {
        std::vector<char>& buf = ring[index % kUploadRing];
        if (index >= kUploadRing) md5.WaitFor(index - kUploadRing + 1);
        const size_t want = static_cast<size_t>(std::min<uint64_t>(piece, size - sent));
        if (!read_piece(buf.data(), want)) break;
        md5.Add(buf.data(), want);
        if (!ex.Send(buf.data(), want, &send_failure)) {
          send_error = send_failure.GetErrorMsg();
          break;
        }
        sent += want;
      }
      sent_md5 = md5.HexDigest();
    }
  }
  if (!local_error.empty()) {
    // The server would take a short body for the whole object: never wait
    // for its answer.
    return Failure(code::kLocalFileError, local_error);
  }

  // The answer is read even when sending failed part way: the server may
  // have answered early (a refused signature).
  if (!ex.Receive(resp, &result)) {
    if (!send_error.empty()) return Failure(code::kNetworkError, send_error);
    return result;
  }
  if (!ex.IsSuccessStatus()) return ex.ErrorResult();
  ex.FillSuccess(&result);
  if (!send_error.empty() || sent != size) {
    result.SetErrorCode(code::kNetworkError);
    result.SetErrorMsg(send_error.empty() ? "the whole file was not sent" : send_error);
  } else if (const std::string etag_md5 = MismatchedEtag(ex.answer().headers, sent_md5);
             !etag_md5.empty()) {
    result.SetErrorCode(code::kETagMismatch);
    result.SetErrorMsg("the server's ETag " + etag_md5 + " is not the MD5 of the data sent (" +
                       sent_md5 + ")");
  } else {
    result.SetSucc(true);
  }
  return result;
}

StorageResult StorageApi::GetObject(const GetObjectByFileReq& req, GetObjectByFileResp* resp) {
  return Guarded("GetObject", req, [&] { return DoGetObject(req, resp); });
}

StorageResult StorageApi::DoGetObject(const GetObjectByFileReq& req, GetObjectByFileResp* resp) {
  StorageResult result;
  std::wstring target;
  std::string shown;
  if (!CheckLocalPath(req, req, &target, &shown, &result)) return result;
  // Created before the request, so that an unusable folder costs no request.
  DownloadFile file;
  std::string error;
  if (!file.Create(target, shown, &error)) return Failure(code::kLocalFileError, error);

  Exchange ex;
  if (!ExchangeWithoutBody(config_, GetBucketHost(req.GetBucketName()), req, resp, &ex, &result))
    return result;
  if (!ex.IsSuccessStatus()) return ex.ErrorResult();
  ex.FillSuccess(&result);
  // A failure after the answer: its status and ids stay in the result.
  auto fail = [&result](const char* error_code, const std::string& message) {
    result.SetErrorCode(error_code);
    result.SetErrorMsg(message);
    return result;
  };
  if (ex.status() != 200) {
    return fail(code::kUnexpectedStatus, "the download was answered " +
                                             std::to_string(ex.status()) + " " +
                                             SingleLine(ex.answer().reason) +
                                             ", which carries no whole object");
  }
  const BodyFraming& framing = ex.framing();
  if (framing.kind == BodyFraming::kUntilClose) {
    return fail(code::kIncompleteBody,
                "the answer has no Content-Length: its completeness cannot be checked");
  }

  // Straight from the socket into the file in large pieces; a small object
  // needs no large buffer.
  size_t piece = kDownloadPiece;
  if (framing.kind == BodyFraming::kLength)
    piece = static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(piece, framing.length)));
  std::unique_ptr<char[]> buf(new char[piece]);
  uint64_t received = 0;
  for (;;) {
    size_t n = 0;
    const HttpConnection::Outcome o = ex.connection().ReadBody(buf.get(), piece, &n, &error);
    if (o != HttpConnection::Outcome::kOk) {
      return fail(o == HttpConnection::Outcome::kMalformed ? code::kInvalidResponse
                                                           : code::kIncompleteBody,
                  error);
    }
    if (n == 0) break;
    if (!file.Write(buf.get(), n, &error)) return fail(code::kLocalFileError, error);
    received += n;
  }
  if (!file.Commit(&error)) return fail(code::kLocalFileError, error);
  if (resp) resp->SetContentLength(received);
  result.SetSucc(true);
  return result;
}

StorageResult StorageApi::DeleteObject(const DeleteObjectReq& req, DeleteObjectResp* resp) {
  return Guarded("DeleteObject", req, [&] { return DoDeleteObject(req, resp); });
}

StorageResult StorageApi::DoDeleteObject(const DeleteObjectReq& req, DeleteObjectResp* resp) {
  StorageResult result;
  if (req.GetObjectName().empty()) return Failure(code::kInvalidArgument, "the object key is empty");
  Exchange ex;
  if (!ExchangeWithoutBody(config_, GetBucketHost(req.GetBucketName()), req, resp, &ex, &result))
    return result;
  if (!ex.IsSuccessStatus()) return ex.ErrorResult();
  ex.FillSuccess(&result);
  result.SetSucc(true);
  return result;
}

}  // namespace cos_sdk
