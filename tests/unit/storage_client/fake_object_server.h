/*
 * Serves HTTP on a loopback port chosen by the system and keeps object bodies in a map keyed by
 * the decoded request path, together with a record of each request received. The constructor binds
 * the socket and starts a Poco HTTPServer whose factory creates one Handler per request. Each
 * Handler forwards to the owning server's Handle, which runs on server threads, while tests call
 * PutObject, HasObject, Object and Requests from their own thread, so one mutex guards both the
 * map and the record. PUT stores the body and answers with an MD5 ETag, DELETE erases and answers
 * 204, and any other method returns the stored body or a 404 NoSuchKey XML error.
 */
#ifndef VELMORA_TESTS_STORAGE_CLIENT_FAKE_OBJECT_SERVER_H_
#define VELMORA_TESTS_STORAGE_CLIENT_FAKE_OBJECT_SERVER_H_

#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Poco/DigestEngine.h"
#include "Poco/MD5Engine.h"
#include "Poco/Net/HTTPRequestHandler.h"
#include "Poco/Net/HTTPRequestHandlerFactory.h"
#include "Poco/Net/HTTPServer.h"
#include "Poco/Net/HTTPServerParams.h"
#include "Poco/Net/HTTPServerRequest.h"
#include "Poco/Net/HTTPServerResponse.h"
#include "Poco/Net/Net.h"
#include "Poco/Net/ServerSocket.h"
#include "Poco/Net/SocketAddress.h"
#include "Poco/StreamCopier.h"

namespace velmora_test {

// A small in-memory object store on 127.0.0.1, enough to see what the client
// sends and how it takes the answers. Objects live under their request path.
class FakeObjectServer {
 public:
  // One received request as Handle saw it. Headers are keyed by name, so a repeated header keeps
  // only its last value.
  struct Request {
    std::string method;
    std::string uri;
    std::map<std::string, std::string> headers;
    std::string body;
  };

  FakeObjectServer() {
    Poco::Net::initializeNetwork();
    // Port 0 lets the system pick a free port, which Address reads back from the socket.
    socket_ = Poco::Net::ServerSocket(Poco::Net::SocketAddress("127.0.0.1", 0));
    auto* params = new Poco::Net::HTTPServerParams;
    // At most two threads serve requests at the same time.
    params->setMaxThreads(2);
    server_.reset(new Poco::Net::HTTPServer(new Factory(this), socket_, params));
    server_->start();
  }
  // stopAll(true) shuts down the sockets of open connections, so destruction does not wait for
  // clients that are still connected.
  ~FakeObjectServer() { server_->stopAll(true); }

  std::string Address() const { return "127.0.0.1:" + std::to_string(socket_.address().port()); }

  void PutObject(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    objects_[path] = body;
  }
  bool HasObject(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return objects_.count(path) != 0;
  }
  // operator[] inserts an empty entry for an absent path and returns "". After such a call,
  // HasObject reports that path as present.
  std::string Object(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return objects_[path];
  }
  // Returns a copy, so the caller can examine it while server threads keep appending.
  std::vector<Request> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  class Handler : public Poco::Net::HTTPRequestHandler {
   public:
    // owner_ is not owned. The server must outlive every handler, which holds as long as stopAll
    // runs before the members are destroyed.
    explicit Handler(FakeObjectServer* owner) : owner_(owner) {}
    void handleRequest(Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response) override {
      owner_->Handle(request, response);
    }

   private:
    FakeObjectServer* owner_;
  };
  class Factory : public Poco::Net::HTTPRequestHandlerFactory {
   public:
    explicit Factory(FakeObjectServer* owner) : owner_(owner) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(
        const Poco::Net::HTTPServerRequest&) override {
      // A new Handler for every request, each pointing back at the same server.
      return new Handler(owner_);
    }

   private:
    FakeObjectServer* owner_;
  };

  // Drops the query and turns each %XX into one byte, so "/a%20b?x=1" becomes "/a b". A '%'
  // without two characters after it is kept as it is.
  static std::string DecodedPath(const std::string& uri) {
    std::string path = uri.substr(0, uri.find('?'));
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
      if (path[i] == '%' && i + 2 < path.size()) {
        out += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += path[i];
      }
    }
    return out;
  }

  void Handle(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
    // The request is recorded before any branch, so GETs of absent objects also show up in
    // Requests.
    Request r;
    r.method = request.getMethod();
    r.uri = request.getURI();
    for (const auto& h : request) r.headers[h.first] = h.second;
    std::ostringstream body;
    // The whole body is read before the lock is taken, so a slow upload never holds up other
    // requests.
    Poco::StreamCopier::copyStream(request.stream(), body);
    r.body = body.str();
    std::string path = DecodedPath(r.uri);
    // Both ids are set before the method is examined, so every response carries them.
    response.set("x-cos-request-id", "req-0001");
    response.set("x-cos-trace-id", "trace-0001");

    // One lock covers the record and the map. Each branch releases it before sending, so writing
    // to the socket happens outside the lock.
    std::unique_lock<std::mutex> lock(mutex_);
    requests_.push_back(r);
    if (r.method == "PUT") {
      objects_[path] = r.body;
      lock.unlock();
      Poco::MD5Engine md5;
      md5.update(r.body);
      // The ETag is the hex MD5 of the stored body in double quotes.
      response.set("ETag", "\"" + Poco::DigestEngine::digestToHex(md5.digest()) + "\"");
      response.setContentLength(0);
      response.send();
      return;
    }
    if (r.method == "DELETE") {
      // Like the service: deleting an absent object succeeds too.
      objects_.erase(path);
      lock.unlock();
      response.setStatus(Poco::Net::HTTPResponse::HTTP_NO_CONTENT);
      response.send();
      return;
    }
    // Every method other than PUT and DELETE, GET included, falls through to this lookup.
    auto it = objects_.find(path);
    if (it == objects_.end()) {
      lock.unlock();
      std::string xml =
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>NoSuchKey</Code>"
          "<Message>The specified key does not exist.</Message><Resource>" + path +
          "</Resource><RequestId>req-0001</RequestId><TraceId>trace-0001</TraceId></Error>";
      response.setStatus(Poco::Net::HTTPResponse::HTTP_NOT_FOUND);
      response.setContentType("application/xml");
      response.setContentLength(static_cast<std::streamsize>(xml.size()));
      response.send() << xml;
      return;
    }
    // The body is copied while the lock is held, because a PUT may replace the entry once the lock
    // is released.
    std::string data = it->second;
    lock.unlock();
    response.setContentLength(static_cast<std::streamsize>(data.size()));
    response.send() << data;
  }

  Poco::Net::ServerSocket socket_;
  std::unique_ptr<Poco::Net::HTTPServer> server_;
  std::mutex mutex_;
  std::map<std::string, std::string> objects_;
  std::vector<Request> requests_;
};

}  // namespace velmora_test

#endif  // VELMORA_TESTS_STORAGE_CLIENT_FAKE_OBJECT_SERVER_H_
