#include "storage_api.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "Poco/AutoPtr.h"
#include "Poco/DOM/DOMParser.h"
#include "Poco/DOM/Document.h"
#include "Poco/DOM/Element.h"
#include "Poco/DOM/Node.h"
#include "Poco/DOM/NodeList.h"
#include "Poco/DigestEngine.h"
#include "Poco/Exception.h"
#include "Poco/Net/HTTPClientSession.h"
#include "Poco/Net/HTTPRequest.h"
#include "Poco/Net/HTTPResponse.h"
#include "Poco/Net/Net.h"
#include "Poco/Net/NetException.h"
#include "Poco/Net/SocketAddress.h"
#include "Poco/Net/StreamSocket.h"
#include "Poco/Timespan.h"
#include "cos_defines.h"
#include "cos_log.h"
#include "cos_sign.h"
#include "cos_sysconfig.h"
#include "fast_md5.h"
#include "velmora_settings.h"

// windows.h maps GetObject to GetObjectW.
#ifdef GetObject
#undef GetObject
#endif

namespace cos_sdk {

namespace {

// Large pieces: every socket and file call is dear under Wine. Sends gain
// up to 4 MiB; receives do best near 1 MiB.
constexpr size_t kIoChunk = 1 << 20;
constexpr size_t kUploadChunk = 4 << 20;
// Error answers are small; anything beyond this is not read.
constexpr size_t kMaxErrorBody = 64 * 1024;

std::once_flag g_network_once;

// The key on the request line: every segment escaped as the signature's
// UrlEncode does, the "/" separators kept, so "?", "#", "%" and blanks cannot
// change the request.
std::string EncodePath(const std::string& object_name) {
  std::string out = "/";
  size_t start = 0;
  for (;;) {
    const size_t slash = object_name.find('/', start);
    out += CosSign::UrlEncode(object_name.substr(start, slash - start));
    if (slash == std::string::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

std::string EncodeQuery(const std::map<std::string, std::string>& params) {
  std::string out;
  for (const auto& kv : params) {
    out += out.empty() ? "?" : "&";
    out += CosSign::UrlEncode(kv.first);
    if (!kv.second.empty()) out += "=" + CosSign::UrlEncode(kv.second);
  }
  return out;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "host", "host:port" or "[v6]:port".
bool SplitHostPort(const std::string& text, std::string* host, uint16_t* port) {
  *port = 80;
  std::string rest;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos) return false;
    *host = text.substr(1, close - 1);
    rest = text.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
  } else {
    size_t colon = text.find(':');
    if (colon != text.rfind(':')) return false;
    *host = text.substr(0, colon);
    if (colon != std::string::npos) rest = text.substr(colon);
  }
  if (host->empty()) return false;
  if (rest.empty()) return true;
  rest = rest.substr(1);
  if (rest.empty() || rest.size() > 5) return false;
  unsigned long value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

std::string LastErrorText(DWORD code) {
  char buf[256] = {0};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, buf, sizeof(buf), nullptr);
  std::string text(buf, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return "error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
}

// UTF-8 (wide switch on) or ANSI code page text to UTF-16. False on
// invalid input.
bool ToWide(const std::string& text, bool utf8, std::wstring* out) {
  out->clear();
  if (text.empty()) return true;
  const UINT cp = utf8 ? CP_UTF8 : CP_ACP;
  const DWORD flags = utf8 ? MB_ERR_INVALID_CHARS : 0;
  int n = MultiByteToWideChar(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return false;
  out->resize(static_cast<size_t>(n));
  return MultiByteToWideChar(cp, flags, text.data(), static_cast<int>(text.size()), &(*out)[0], n) ==
         n;
}

class LocalFile {
 public:
  LocalFile() = default;
  ~LocalFile() { Close(); }
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;

  bool OpenRead(const std::wstring& path) {
    handle_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return handle_ != INVALID_HANDLE_VALUE;
  }
  // Never opens an existing file: the name must be new.
  bool CreateNew(const std::wstring& path) {
    handle_ = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return handle_ != INVALID_HANDLE_VALUE;
  }
  bool Size(uint64_t* size) const {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(handle_, &li)) return false;
    *size = static_cast<uint64_t>(li.QuadPart);
    return true;
  }
  bool Read(char* buf, size_t len, size_t* got) {
    DWORD n = 0;
    if (!ReadFile(handle_, buf, static_cast<DWORD>(len), &n, nullptr)) return false;
    *got = n;
    return true;
  }
  bool Write(const char* buf, size_t len) {
    while (len > 0) {
      DWORD n = 0;
      if (!WriteFile(handle_, buf, static_cast<DWORD>(len), &n, nullptr) || n == 0) return false;
      buf += n;
      len -= n;
    }
    return true;
  }
  bool Close() {
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    BOOL ok = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return ok != 0;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A name beside the target that no other download uses.
std::wstring TempNameFor(const std::wstring& target) {
  static std::atomic<unsigned> counter{0};
  wchar_t suffix[64];
  swprintf(suffix, 64, L".%lx-%x.part", static_cast<unsigned long>(GetCurrentProcessId()),
           counter.fetch_add(1) ^ static_cast<unsigned>(GetTickCount64()));
  return target + suffix;
}

std::string NetworkErrorText(const Poco::Exception& e) {
  // displayText names the exception class and the peer, never request data.
  return e.displayText();
}

std::string ElementText(Poco::XML::Element* root, const char* name) {
  Poco::XML::Element* child = root->getChildElement(name);
  return child ? child->innerText() : std::string();
}

std::map<std::string, std::string> HeadersOf(const Poco::Net::HTTPResponse& response) {
  std::map<std::string, std::string> headers;
  for (const auto& kv : response) headers[kv.first] = kv.second;
  return headers;
}

void FillIds(const Poco::Net::HTTPResponse& response, StorageResult* result) {
  result->SetXCosRequestId(response.get("x-cos-request-id", ""));
  result->SetXCosTraceId(response.get("x-cos-trace-id", ""));
}

// The service's XML error answer into the result.
void FillError(const Poco::Net::HTTPResponse& response, const std::string& body,
               StorageResult* result) {
  const int status = static_cast<int>(response.getStatus());
  result->SetSucc(false);
  result->SetHttpStatus(status);
  FillIds(response, result);
  const std::string fallback =
      "HTTP " + std::to_string(status) + " " + response.getReason();
  if (body.empty()) {
    result->SetErrorMsg(fallback + ", no error body");
    return;
  }
  // No document type declarations: entity expansion could blow up.
  if (body.find("<!DOCTYPE") != std::string::npos || body.find("<!ENTITY") != std::string::npos) {
    result->SetErrorMsg(fallback + ", error body not understood");
    return;
  }
  try {
    Poco::XML::DOMParser parser;
    Poco::AutoPtr<Poco::XML::Document> doc = parser.parseString(body);
    Poco::XML::Element* root = doc->documentElement();
    if (!root || root->localName() != "Error") {
      result->SetErrorMsg(fallback + ", error body not understood");
      return;
    }
    result->SetErrorCode(ElementText(root, "Code"));
    std::string message = ElementText(root, "Message");
    result->SetErrorMsg(message.empty() ? fallback : message);
    result->SetResourceAddr(ElementText(root, "Resource"));
    if (result->GetXCosRequestId().empty())
      result->SetXCosRequestId(ElementText(root, "RequestId"));
    if (result->GetXCosTraceId().empty()) result->SetXCosTraceId(ElementText(root, "TraceId"));
  } catch (const Poco::Exception&) {
    result->SetErrorMsg(fallback + ", error body is not valid XML");
  } catch (const std::exception&) {
    result->SetErrorMsg(fallback + ", error body is not valid XML");
  }
}

std::string ReadSome(std::istream& in, size_t limit) {
  std::string out;
  char buf[8192];
  while (out.size() < limit && in) {
    in.read(buf, static_cast<std::streamsize>(std::min(sizeof(buf), limit - out.size())));
    out.append(buf, static_cast<size_t>(in.gcount()));
  }
  return out;
}

StorageResult LocalFailure(const std::string& code, const std::string& message) {
  StorageResult r;
  r.SetSucc(false);
  r.SetHttpStatus(-1);
  r.SetErrorCode(code);
  r.SetErrorMsg(message);
  return r;
}

StorageResult NetFailure(const std::string& what, const Poco::Net::HTTPClientSession* session,
                         const std::string& fallback) {
  std::string message = what;
  if (session && session->networkException())
    message += ": " + NetworkErrorText(*session->networkException());
  else if (!fallback.empty())
    message += ": " + fallback;
  return LocalFailure("NetworkError", message);
}

bool IsPlainMd5(const std::string& etag) {
  if (etag.size() != 32) return false;
  return std::all_of(etag.begin(), etag.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Bodies go straight between the socket and our 1 MiB pieces instead of
// through the HTTP streams' 64 KiB buffers: a socket call under Wine costs
// far more than the copy.
class BodySession : public Poco::Net::HTTPClientSession {
 public:
  explicit BodySession(const Poco::Net::StreamSocket& socket)
      : Poco::Net::HTTPClientSession(socket) {}
  // Whole piece sent or an exception.
  void WriteBody(const char* data, size_t length) {
    while (length > 0) {
      int n = write(data, static_cast<std::streamsize>(length));
      if (n <= 0) throw Poco::Net::NetException("the connection took no more data");
      data += n;
      length -= static_cast<size_t>(n);
    }
  }
  // Bytes received, 0 at the end of the stream.
  size_t ReadBody(char* data, size_t length) {
    int n = read(data, static_cast<std::streamsize>(length));
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
};

// Digests pieces on a thread of its own while the caller sends them, so that
// the MD5 does not slow the upload down. Pieces are taken in order.
class Md5Worker {
 public:
  Md5Worker() : thread_([this] { Run(); }) {}
  ~Md5Worker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  // The piece must stay untouched until Wait() returns.
  void Start(const char* data, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    data_ = data;
    length_ = length;
    busy_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return !busy_; });
  }
  std::string Hex() {
    Wait();
    return md5_.HexDigest();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      cv_.wait(lock, [this] { return busy_ || stop_; });
      if (busy_) {
        const char* data = data_;
        size_t length = length_;
        lock.unlock();
        md5_.Update(data, length);
        lock.lock();
        busy_ = false;
        cv_.notify_all();
      } else if (stop_) {
        return;
      }
    }
  }

  FastMd5 md5_;
  std::mutex mutex_;
  std::condition_variable cv_;
  const char* data_ = nullptr;
  size_t length_ = 0;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

// One prepared exchange: connected session and signed request.
struct Exchange {
  std::unique_ptr<BodySession> session;
  Poco::Net::HTTPRequest request{Poco::Net::HTTPMessage::HTTP_1_1};
  std::string target;  // where it goes, for messages
};

struct Endpoint {
  std::string host;
  uint16_t port = 80;
  std::string host_header;
};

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

namespace {

// Where the request goes and what its Host header says.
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

Poco::Timespan Millis(uint64_t ms) {
  return Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(ms) * 1000);
}

// Connects and signs. `body_headers` are sent and signed besides the request's own.
bool Prepare(const CosConfig& config, const std::string& bucket_host, const ObjectReq& req,
             const std::map<std::string, std::string>& body_headers, Exchange* ex,
             StorageResult* failure) {
  Endpoint ep;
  std::string error;
  if (!ResolveEndpoint(config, bucket_host, &ep, &error)) {
    *failure = LocalFailure("InvalidArgument", error);
    return false;
  }
  ex->target = ep.host + ":" + std::to_string(ep.port);
  const CosSysConfig& sys = CosSysConfig::Instance();
  const uint64_t conn_ms = sys.GetConnTimeoutInms();
  const uint64_t recv_ms = sys.GetRecvTimeoutInms();

  std::map<std::string, std::string> headers = req.GetHeaders();
  for (const auto& kv : body_headers) headers[kv.first] = kv.second;
  headers["Host"] = ep.host_header;

  const std::string path = "/" + req.GetObjectName();
  const std::string uri = EncodePath(req.GetObjectName()) + EncodeQuery(req.GetParams());
  const std::string authorization =
      CosSign::Sign(config.GetAccessKey(), config.GetSecretKey(), req.GetMethod(), path,
                    req.GetParams(), headers, sys.GetAuthExpiredTime());

  ex->request.setMethod(req.GetMethod());
  ex->request.setURI(uri);
  for (const auto& kv : headers) ex->request.set(kv.first, kv.second);
  ex->request.set("User-Agent", kUserAgent);
  ex->request.set("Authorization", authorization);
  ex->request.setKeepAlive(false);

  SDK_LOG_INFO("%s %s host=%s via %s", req.GetMethod().c_str(), uri.c_str(),
               ep.host_header.c_str(), ex->target.c_str());
  try {
    Poco::Net::SocketAddress address(ep.host, ep.port);
    Poco::Net::StreamSocket socket;
    if (conn_ms > 0)
      socket.connect(address, Millis(conn_ms));
    else
      socket.connect(address);
    if (recv_ms > 0) {
      socket.setReceiveTimeout(Millis(recv_ms));
      socket.setSendTimeout(Millis(recv_ms));
    }
    socket.setNoDelay(true);
    ex->session.reset(new BodySession(socket));
    if (recv_ms > 0) ex->session->setTimeout(Millis(conn_ms), Millis(recv_ms), Millis(recv_ms));
  } catch (const Poco::Exception& e) {
    *failure = LocalFailure("NetworkError",
                            "cannot connect to " + ex->target + ": " + NetworkErrorText(e));
    return false;
  }
  return true;
}

void LogOutcome(const char* op, const ObjectReq& req, const StorageResult& r) {
  if (r.IsSucc()) {
    SDK_LOG_INFO("%s %s done, status %d", op, req.GetObjectName().c_str(), r.GetHttpStatus());
  } else {
    SDK_LOG_ERR("%s %s failed, status %d, code %s, message %s, request id %s", op,
                req.GetObjectName().c_str(), r.GetHttpStatus(), r.GetErrorCode().c_str(),
                r.GetErrorMsg().c_str(), r.GetXCosRequestId().c_str());
  }
}

// Reads the answer after the body went out, even when sending failed part
// way: the server may have answered early (a refused signature).
bool ReceiveHead(Exchange* ex, Poco::Net::HTTPResponse* response, std::istream** body,
                 StorageResult* failure) {
  try {
    *body = &ex->session->receiveResponse(*response);
    return true;
  } catch (const Poco::TimeoutException& e) {
    *failure = LocalFailure("NetworkError", "no answer from " + ex->target +
                                                " within the receive time-out: " +
                                                NetworkErrorText(e));
  } catch (const Poco::Exception& e) {
    *failure = LocalFailure("NetworkError",
                            "no answer from " + ex->target + ": " + NetworkErrorText(e));
  }
  return false;
}

// A request without a body: prepared, sent, and its answer's head read.
bool ExchangeHead(const CosConfig& config, const std::string& bucket_host, const ObjectReq& req,
                  Exchange* ex, Poco::Net::HTTPResponse* response, std::istream** body,
                  StorageResult* failure) {
  if (!Prepare(config, bucket_host, req, {}, ex, failure)) return false;
  try {
    ex->session->sendRequest(ex->request).flush();
  } catch (const Poco::Exception& e) {
    *failure = LocalFailure("NetworkError",
                            "sending to " + ex->target + " failed: " + NetworkErrorText(e));
    return false;
  }
  return ReceiveHead(ex, response, body, failure);
}

}  // namespace

StorageResult StorageApi::PutObject(const PutObjectByFileReq& req, PutObjectByFileResp* resp) {
  StorageResult result = DoPutObject(req, resp);
  LogOutcome("PutObject", req, result);
  return result;
}

StorageResult StorageApi::DoPutObject(const PutObjectByFileReq& req, PutObjectByFileResp* resp) {
  StorageResult result;
  std::wstring wpath;
  if (!ToWide(req.GetLocalFilePath(), req.IsWideCharPath(), &wpath) || wpath.empty()) {
    return LocalFailure("InvalidArgument",
                        "local file path is not valid text: " + req.GetLocalFilePath());
  }
  LocalFile file;
  uint64_t size = 0;
  if (!file.OpenRead(wpath) || !file.Size(&size)) {
    return LocalFailure("LocalFileError", "cannot open local file " + req.GetLocalFilePath() +
                                              " for reading (" + LastErrorText(GetLastError()) +
                                              ")");
  }

  Exchange ex;
  std::map<std::string, std::string> body_headers = {
      {"Content-Length", std::to_string(size)}, {"Content-Type", "application/octet-stream"}};
  if (!Prepare(config_, GetBucketHost(req.GetBucketName()), req, body_headers, &ex, &result)) {
    return result;
  }
  ex.request.setContentLength64(static_cast<Poco::Int64>(size));

  // Two pieces: the next one is read while the worker still digests the
  // last. Declared before the worker, so they outlive its thread.
  std::vector<char> pieces[2] = {std::vector<char>(kUploadChunk), std::vector<char>(kUploadChunk)};
  Md5Worker md5;
  std::string send_error;
  bool local_error = false;
  uint64_t sent = 0;
  auto read_piece = [&](char* into, size_t* got) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kUploadChunk, size - sent));
    if (!file.Read(into, want, got)) {
      send_error = "reading local file " + req.GetLocalFilePath() + " failed (" +
                   LastErrorText(GetLastError()) + ")";
      local_error = true;
      return false;
    }
    if (*got == 0) {
      send_error = "local file " + req.GetLocalFilePath() + " shrank while it was sent";
      local_error = true;
      return false;
    }
    return true;
  };
  try {
    std::ostream& out = ex.session->sendRequest(ex.request);
    out.flush();  // the request head; the body follows directly
    if (!out) throw Poco::Net::NetException("sending the request head failed");
    int cur = 0;
    size_t got = 0;
    if (size > 0 && !read_piece(pieces[cur].data(), &got)) got = 0;
    while (got > 0) {
      md5.Start(pieces[cur].data(), got);
      ex.session->WriteBody(pieces[cur].data(), got);
      sent += got;
      size_t next = 0;
      if (sent < size && !read_piece(pieces[1 - cur].data(), &next)) next = 0;
      md5.Wait();
      cur = 1 - cur;
      got = next;
    }
  } catch (const Poco::Exception& e) {
    send_error = "sending to " + ex.target + " failed: " + NetworkErrorText(e);
  }
  md5.Wait();

  if (local_error) {
    // The server would take a short body for the whole object: never answer.
    return LocalFailure("LocalFileError", send_error);
  }

  Poco::Net::HTTPResponse response;
  std::istream* body = nullptr;
  if (!ReceiveHead(&ex, &response, &body, &result)) {
    if (!send_error.empty()) return NetFailure(send_error, ex.session.get(), "");
    return result;
  }
  if (resp) resp->SetHeaders(HeadersOf(response));
  const int status = static_cast<int>(response.getStatus());
  if (status < 200 || status > 299) {
    FillError(response, ReadSome(*body, kMaxErrorBody), &result);
    return result;
  }
  result.SetHttpStatus(status);
  FillIds(response, &result);
  if (!send_error.empty() || sent != size) {
    result.SetErrorCode("NetworkError");
    result.SetErrorMsg(send_error.empty() ? "the whole file was not sent" : send_error);
    return result;
  }
  std::string etag = response.get("ETag", "");
  if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"')
    etag = etag.substr(1, etag.size() - 2);
  if (IsPlainMd5(etag)) {
    const std::string sent_md5 = md5.Hex();
    if (Lower(etag) != sent_md5) {
      result.SetErrorCode("ETagMismatch");
      result.SetErrorMsg("the server's ETag " + etag + " is not the MD5 of the data sent (" +
                         sent_md5 + ")");
      return result;
    }
  }
  result.SetSucc(true);
  return result;
}

StorageResult StorageApi::GetObject(const GetObjectByFileReq& req, GetObjectByFileResp* resp) {
  StorageResult result = DoGetObject(req, resp);
  LogOutcome("GetObject", req, result);
  return result;
}

StorageResult StorageApi::DoGetObject(const GetObjectByFileReq& req, GetObjectByFileResp* resp) {
  StorageResult result;
  if (req.GetObjectName().empty()) {
    return LocalFailure("InvalidArgument", "the object key is empty");
  }
  std::wstring target;
  if (!ToWide(req.GetLocalFilePath(), req.IsWideCharPath(), &target) || target.empty()) {
    return LocalFailure("InvalidArgument",
                        "local file path is not valid text: " + req.GetLocalFilePath());
  }
  // The object goes into a new file beside the target and replaces it only
  // when complete, so a failure never harms a file that was there.
  const std::wstring temp = TempNameFor(target);
  LocalFile file;
  if (!file.CreateNew(temp)) {
    return LocalFailure("LocalFileError", "cannot create a file beside " +
                                              req.GetLocalFilePath() + " (" +
                                              LastErrorText(GetLastError()) + ")");
  }
  auto discard = [&]() {
    file.Close();
    DeleteFileW(temp.c_str());
  };

  Exchange ex;
  Poco::Net::HTTPResponse response;
  std::istream* body = nullptr;
  if (!ExchangeHead(config_, GetBucketHost(req.GetBucketName()), req, &ex, &response, &body,
                    &result)) {
    discard();
    return result;
  }
  if (resp) resp->SetHeaders(HeadersOf(response));
  const int status = static_cast<int>(response.getStatus());
  if (status < 200 || status > 299) {
    FillError(response, ReadSome(*body, kMaxErrorBody), &result);
    discard();
    return result;
  }
  result.SetHttpStatus(status);
  FillIds(response, &result);

  const bool has_length = response.hasContentLength();
  const bool chunked = response.getChunkedTransferEncoding();
  if (!has_length && !chunked) {
    result.SetErrorCode("IncompleteBody");
    result.SetErrorMsg("the answer has no Content-Length: its completeness cannot be checked");
    discard();
    return result;
  }
  const uint64_t expected = has_length ? static_cast<uint64_t>(response.getContentLength64()) : 0;

  uint64_t received = 0;
  std::string error;
  const char* error_code = "LocalFileError";  // what a set `error` means
  std::vector<char> buf(kIoChunk);
  if (has_length) {
    try {
      while (received < expected) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), expected - received));
        const size_t n = ex.session->ReadBody(buf.data(), want);
        if (n == 0) break;
        if (!file.Write(buf.data(), n)) {
          error = "writing beside " + req.GetLocalFilePath() + " failed (" +
                  LastErrorText(GetLastError()) + ")";
          break;
        }
        received += n;
      }
    } catch (const Poco::Exception& e) {
      error = "receiving from " + ex.target + " failed: " + NetworkErrorText(e);
      error_code = "IncompleteBody";
    }
  } else {
    while (*body) {
      body->read(buf.data(), static_cast<std::streamsize>(buf.size()));
      const size_t n = static_cast<size_t>(body->gcount());
      if (n == 0) break;
      if (!file.Write(buf.data(), n)) {
        error = "writing beside " + req.GetLocalFilePath() + " failed (" +
                LastErrorText(GetLastError()) + ")";
        break;
      }
      received += n;
    }
    if (error.empty() && body->bad()) {
      error = "receiving from " + ex.target + " failed";
      error_code = "IncompleteBody";
      if (ex.session->networkException())
        error += ": " + NetworkErrorText(*ex.session->networkException());
    }
  }
  if (error.empty() && has_length && received != expected) {
    error = "the body ended after " + std::to_string(received) + " of " +
            std::to_string(expected) + " bytes";
    error_code = "IncompleteBody";
  }
  if (error.empty() && !file.Close()) {
    error = "closing the downloaded file failed (" + LastErrorText(GetLastError()) + ")";
  }
  if (error.empty() &&
      !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = "cannot move the downloaded file to " + req.GetLocalFilePath() + " (" +
            LastErrorText(GetLastError()) + ")";
  }
  if (!error.empty()) {
    result.SetErrorCode(error_code);
    result.SetErrorMsg(error);
    discard();
    return result;
  }
  if (resp) resp->SetContentLength(received);
  result.SetSucc(true);
  return result;
}

StorageResult StorageApi::DeleteObject(const DeleteObjectReq& req, DeleteObjectResp* resp) {
  StorageResult result = DoDeleteObject(req, resp);
  LogOutcome("DeleteObject", req, result);
  return result;
}

StorageResult StorageApi::DoDeleteObject(const DeleteObjectReq& req, DeleteObjectResp* resp) {
  StorageResult result;
  if (req.GetObjectName().empty()) {
    return LocalFailure("InvalidArgument", "the object key is empty");
  }
  Exchange ex;
  Poco::Net::HTTPResponse response;
  std::istream* body = nullptr;
  if (!ExchangeHead(config_, GetBucketHost(req.GetBucketName()), req, &ex, &response, &body,
                    &result)) {
    return result;
  }
  if (resp) resp->SetHeaders(HeadersOf(response));
  const int status = static_cast<int>(response.getStatus());
  if (status < 200 || status > 299) {
    FillError(response, ReadSome(*body, kMaxErrorBody), &result);
  } else {
    result.SetSucc(true);
    result.SetHttpStatus(status);
    FillIds(response, &result);
  }
  return result;
}

}  // namespace cos_sdk
