#ifndef VELMORA_TESTS_UNIT_STORAGE_CONFIG_LINE_RECORDER_H_
#define VELMORA_TESTS_UNIT_STORAGE_CONFIG_LINE_RECORDER_H_

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmora_test {

// Stands in for a stream's buffer while it lives and records how the stream
// hands text on: each piece it passes at once, and each flush. A line that
// reaches the buffer as one piece costs one write once the real stream has a
// buffer of its own.
class LineRecorder : public std::streambuf {
 public:
  explicit LineRecorder(std::ostream& stream) : stream_(stream), saved_(stream.rdbuf(this)) {}
  ~LineRecorder() override { stream_.rdbuf(saved_); }
  LineRecorder(const LineRecorder&) = delete;
  LineRecorder& operator=(const LineRecorder&) = delete;

  // Everything written, in order.
  std::string Text() const {
    std::string all;
    for (const Event& e : events_) all += e.text;
    return all;
  }

  // Passes when every piece is exactly one whole line and a flush follows it
  // before anything else is written.
  testing::AssertionResult EachLineOnePieceThenFlushed() const {
    for (size_t i = 0; i < events_.size(); ++i) {
      const Event& e = events_[i];
      if (e.flush) continue;
      if (e.text.empty() || e.text.find('\n') != e.text.size() - 1) {
        return testing::AssertionFailure() << "piece " << i << " is not one whole line: \""
                                           << e.text << "\"";
      }
      if (i + 1 == events_.size() || !events_[i + 1].flush) {
        return testing::AssertionFailure() << "no flush after line \"" << e.text << "\"";
      }
    }
    return testing::AssertionSuccess();
  }

  size_t Pieces() const {
    size_t n = 0;
    for (const Event& e : events_) n += e.flush ? 0 : 1;
    return n;
  }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    events_.push_back({std::string(s, static_cast<size_t>(n)), false});
    return n;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      events_.push_back({std::string(1, traits_type::to_char_type(c)), false});
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    events_.push_back({std::string(), true});
    return 0;
  }

 private:
  struct Event {
    std::string text;
    bool flush;
  };
  std::ostream& stream_;
  std::streambuf* saved_;
  std::vector<Event> events_;
};

}  // namespace velmora_test

#endif  // VELMORA_TESTS_UNIT_STORAGE_CONFIG_LINE_RECORDER_H_
