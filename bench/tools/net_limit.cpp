// What Winsock under Wine reaches on loopback with nothing of the SDK around
// it: one HTTP/1.1 request per connection, written and read by hand.
//
//   bench_net.exe send  <port> <key> <bytes> <piece MiB>   PUT of a body from memory
//   bench_net.exe recv  <port> <key> <file> <piece MiB>    GET, each piece WriteFile'd
//   bench_net.exe small <port> <key> <count>               PUT of 1 byte, GET, DELETE,
//                                                          <count> times
//
// send/recv print {"bytes":N,"seconds":S} (connect to last byte); small prints
// {"put":[ms...],"get":[ms...],"delete":[ms...]}, each request from connect to
// the whole answer read.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

LARGE_INTEGER g_frequency;

// Returns the counter in seconds. g_frequency must already be set by wmain, or this divides by
// zero.
double Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(g_frequency.QuadPart);
}

// Exits at once without closing sockets or calling WSACleanup.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "bench_net: %s (error %d)\n", what, WSAGetLastError());
  std::exit(1);
}

// TCP_NODELAY keeps Nagle's algorithm from holding back the short head and one-byte bodies. Its
// result is not checked.
SOCKET Connect(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) Fail("socket");
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) Fail("connect");
  BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
  return s;
}

// send may accept fewer bytes than asked, so the loop advances past whatever was taken until
// nothing is left.
void SendAll(SOCKET s, const char* data, size_t length) {
  while (length > 0) {
    const int n = send(s, data, static_cast<int>(length), 0);
    if (n <= 0) Fail("send");
    data += n;
    length -= static_cast<size_t>(n);
  }
}

// A negative length leaves out both body headers, as GET and DELETE need. Connection: close asks
// the server to end the connection after its answer.
std::string Head(const char* method, const std::string& key, int port, long long length) {
  std::string head = std::string(method) + " /" + key + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                     std::to_string(port) + "\r\nConnection: close\r\n";
  if (length >= 0) {
    head += "Content-Type: application/octet-stream\r\nContent-Length: " +
            std::to_string(length) + "\r\n";
  }
  return head + "\r\n";
}

// Reads the answer's head; what came after it is left in `rest`. Returns the
// status and sets the Content-Length (-1 when there is none).
int ReadHead(SOCKET s, std::string* rest, long long* length) {
  // Reads until the blank line that ends the head. Whatever arrived with it is body.
  std::string in;
  char buffer[4096];
  size_t end;
  while ((end = in.find("\r\n\r\n")) == std::string::npos) {
    const int n = recv(s, buffer, sizeof(buffer), 0);
    if (n <= 0) Fail("the answer ended before its head did");
    in.append(buffer, static_cast<size_t>(n));
  }
  // The head keeps the last header's CRLF so the line loop can find every line's end. For
  // "HTTP/1.1 200 OK\r\nA: b\r\n\r\nxyz", end is 21, the head is the first 23 characters and rest
  // is "xyz".
  const std::string head = in.substr(0, end + 2);
  *rest = in.substr(end + 4);
  int status = 0;
  // The minor version is skipped, so any HTTP/1.x status line is accepted.
  if (std::sscanf(head.c_str(), "HTTP/1.%*d %d", &status) != 1) Fail("the answer has no status");
  *length = -1;
  // Starts at the status line's CRLF. Each pass takes the text up to the next CRLF and stops once
  // at + 2 reaches the head's end. The last Content-Length seen wins, matched without regard to
  // case.
  for (size_t at = head.find("\r\n"); at != std::string::npos && at + 2 < head.size();) {
    const size_t next = head.find("\r\n", at + 2);
    const std::string line = head.substr(at + 2, next - at - 2);
    if (_strnicmp(line.c_str(), "content-length:", 15) == 0) *length = _atoi64(line.c_str() + 15);
    at = next;
  }
  return status;
}

void Expect2xx(int status, const char* what) {
  if (status < 200 || status > 299) {
    std::fprintf(stderr, "bench_net: %s answered %d\n", what, status);
    std::exit(1);
  }
}

// Reads the rest of a body of `length` bytes into nothing.
void Drain(SOCKET s, long long length, size_t have) {
  char buffer[4096];
  while (length > 0 && static_cast<long long>(have) < length) {
    const int n = recv(s, buffer, sizeof(buffer), 0);
    if (n <= 0) Fail("the body ended early");
    have += static_cast<size_t>(n);
  }
}

int Send(int port, const std::string& key, long long bytes, size_t piece) {
  std::vector<char> body(piece);
  // The fixed pattern is built from each index before the clock starts, so filling it is not
  // timed.
  for (size_t i = 0; i < piece; i++) body[i] = static_cast<char>(i * 2654435761u >> 13);
  // The time runs from before connect until the whole answer has been read.
  const double start = Now();
  SOCKET s = Connect(port);
  const std::string head = Head("PUT", key, port, bytes);
  SendAll(s, head.data(), head.size());
  // The same buffer is sent again and again, and the last piece is cut to what is left. For
  // example, 10 MiB in 4 MiB pieces is sent as 4, 4 and 2 MiB.
  for (long long left = bytes; left > 0;) {
    const size_t n = static_cast<size_t>(left < static_cast<long long>(piece) ? left : piece);
    SendAll(s, body.data(), n);
    left -= static_cast<long long>(n);
  }
  std::string rest;
  long long length;
  Expect2xx(ReadHead(s, &rest, &length), "PUT");
  Drain(s, length, rest.size());
  const double seconds = Now() - start;
  closesocket(s);
  std::printf("{\"bytes\":%lld,\"seconds\":%.6f}\n", bytes, seconds);
  return 0;
}

int Receive(int port, const std::string& key, const wchar_t* path, size_t piece) {
  // The output file is created before the clock starts, so its creation is not counted.
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("cannot create the output file");
  std::vector<char> buffer(piece);
  auto write = [&](const char* data, size_t n) {
    DWORD done = 0;
    if (!WriteFile(file, data, static_cast<DWORD>(n), &done, nullptr) || done != n) Fail("WriteFile");
  };
  const double start = Now();
  SOCKET s = Connect(port);
  const std::string head = Head("GET", key, port, -1);
  SendAll(s, head.data(), head.size());
  std::string rest;
  long long length;
  Expect2xx(ReadHead(s, &rest, &length), "GET");
  // The body is read by count, so an answer without a length cannot be received.
  if (length < 0) Fail("the answer has no Content-Length");
  long long got = static_cast<long long>(rest.size());
  // Body bytes that arrived with the head are written first, and got starts from them.
  if (!rest.empty()) write(rest.data(), rest.size());
  while (got < length) {
    // Asks for no more than the rest of the body, so recv never reads past it. With 10 MiB left
    // and 4 MiB pieces, the requests are 4, 4 and 2 MiB, though recv may return less.
    const long long want = length - got < static_cast<long long>(piece) ? length - got
                                                                        : static_cast<long long>(piece);
    const int n = recv(s, buffer.data(), static_cast<int>(want), 0);
    if (n <= 0) Fail("the body ended early");
    write(buffer.data(), static_cast<size_t>(n));
    got += n;
  }
  // The measured time includes every WriteFile.
  const double seconds = Now() - start;
  closesocket(s);
  CloseHandle(file);
  std::printf("{\"bytes\":%lld,\"seconds\":%.6f}\n", got, seconds);
  return 0;
}

// One whole small request: connect, head (and body), the whole answer.
double Small(int port, const char* method, const std::string& key, bool with_body) {
  const double start = Now();
  SOCKET s = Connect(port);
  // With a body, Content-Length is 1 and the single byte 'x' goes out in the same send as the
  // head.
  std::string request = Head(method, key, port, with_body ? 1 : -1);
  if (with_body) request += 'x';
  SendAll(s, request.data(), request.size());
  std::string rest;
  long long length;
  Expect2xx(ReadHead(s, &rest, &length), method);
  Drain(s, length, rest.size());
  const double ms = (Now() - start) * 1000.0;
  closesocket(s);
  return ms;
}

// A comma comes before every element but the first. last leaves out the trailing comma so the
// object closes as valid JSON.
void PrintList(const char* name, const std::vector<double>& values, bool last) {
  std::printf("\"%s\":[", name);
  for (size_t i = 0; i < values.size(); i++) std::printf(i ? ",%.3f" : "%.3f", values[i]);
  std::printf(last ? "]" : "],");
}

// Each round uses its own key. For key "k" and count 2, these are k-0 and k-1. PUT comes before
// GET so there is an object to fetch, and DELETE then removes it. A count of 0 or less prints
// three empty lists.
int SmallOps(int port, const std::string& key, int count) {
  std::vector<double> put, get, del;
  for (int i = 0; i < count; i++) {
    const std::string name = key + "-" + std::to_string(i);
    put.push_back(Small(port, "PUT", name, true));
    get.push_back(Small(port, "GET", name, false));
    del.push_back(Small(port, "DELETE", name, false));
  }
  std::printf("{");
  PrintList("put", put, false);
  PrintList("get", get, false);
  PrintList("delete", del, true);
  std::printf("}\n");
  return 0;
}

// Any non-ASCII character becomes '_', so the key in the request line is plain ASCII.
std::string Narrow(const wchar_t* w) {
  std::string out;
  for (; *w; w++) out += static_cast<char>(*w < 128 ? *w : '_');
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Must run before the first Now call.
  QueryPerformanceFrequency(&g_frequency);
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) Fail("WSAStartup");
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  // rc stays 2 when no mode matches, which is the usage error.
  int rc = 2;
  // send and recv both need five arguments and a positive piece size.
  const bool piece_ok = argc == 6 && _wtoi(argv[5]) > 0;
  if (mode == L"send" && piece_ok) {
    // The piece is given in MiB and shifted by 20 into bytes. For example, 4 becomes 4194304.
    rc = Send(_wtoi(argv[2]), Narrow(argv[3]), _wtoi64(argv[4]), static_cast<size_t>(_wtoi(argv[5])) << 20);
  } else if (mode == L"recv" && piece_ok) {
    rc = Receive(_wtoi(argv[2]), Narrow(argv[3]), argv[4], static_cast<size_t>(_wtoi(argv[5])) << 20);
  } else if (mode == L"small" && argc == 5) {
    rc = SmallOps(_wtoi(argv[2]), Narrow(argv[3]), _wtoi(argv[4]));
  } else {
    std::fprintf(stderr,
                 "usage: bench_net send <port> <key> <bytes> <piece MiB>\n"
                 "       bench_net recv <port> <key> <file> <piece MiB>\n"
                 "       bench_net small <port> <key> <count>\n");
  }
  // Output is flushed before Winsock is torn down and the process returns.
  std::fflush(stdout);
  WSACleanup();
  return rc;
}
