// The grant answer reader. The body holds the file key as text, so the reader keeps no copy of
// it anywhere but in the two results: it validates the JSON in place, decodes only the `url`
// and `key` texts, each straight into its result with room reserved once (no reallocation
// leaves a copy behind), and wipes the results when the body is refused. A general JSON
// library copies every token into scratch buffers that it frees unwiped.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "kelvoran_hop/chunk_crypto.hpp"
#include "kelvoran_hop/hop_session.hpp"

namespace kelvoran_hop {
namespace {

enum class Member { url, key, other };

class ReadyReader {
 public:
  explicit ReadyReader(std::string_view body) : text_(body) {}
  ~ReadyReader() {
    wipe(url_);
    wipe(key_);
  }

  std::optional<Ready> read() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;  // a byte order mark, as JSON readers allow
    skip_space();
    if (!top_object()) return std::nullopt;
    skip_space();
    if (at_ != text_.size() || !has_url_ || !has_key_) return std::nullopt;
    Ready ready;
    ready.url = std::move(url_);
    ready.key = std::move(key_);
    return ready;
  }

 private:
  bool top_object() {
    if (!eat('{')) return false;
    skip_space();
    if (eat('}')) return true;
    for (;;) {
      Member member = Member::other;
      if (!member_name(member)) return false;
      skip_space();
      if (!eat(':')) return false;
      skip_space();
      if (member == Member::other) {
        if (!value()) return false;
      } else {
        bool& given = member == Member::url ? has_url_ : has_key_;
        if (given) return false;  // given twice
        given = true;
        if (!string_into(member == Member::url ? url_ : key_)) return false;
      }
      skip_space();
      if (eat('}')) return true;
      if (!eat(',')) return false;
      skip_space();
    }
  }

  // Any JSON value, checked and skipped. Containers nest by an explicit stack of closers.
  bool value() {
    std::vector<char> closers;
    for (;;) {
      skip_space();
      if (at_ >= text_.size()) return false;
      const char c = text_[at_];
      if (c == '{' || c == '[') {
        ++at_;
        closers.push_back(c == '{' ? '}' : ']');
        skip_space();
        if (eat(closers.back())) {
          closers.pop_back();
        } else {
          if (closers.back() == '}' && !skip_name()) return false;
          continue;
        }
      } else if (!scalar()) {
        return false;
      }
      // After a value: close containers or go on to the next element.
      for (;;) {
        if (closers.empty()) return true;
        skip_space();
        if (eat(closers.back())) {
          closers.pop_back();
          continue;
        }
        if (!eat(',')) return false;
        skip_space();
        if (closers.back() == '}' && !skip_name()) return false;
        break;
      }
    }
  }

  // A member name and its colon inside a skipped object.
  bool skip_name() {
    if (!string_body(nullptr)) return false;
    skip_space();
    return eat(':');
  }

  bool scalar() {
    const char c = text_[at_];
    if (c == '"') return string_body(nullptr);
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    return number();
  }

  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? and finite as a double.
  bool number() {
    const std::size_t start = at_;
    eat('-');
    if (eat('0')) {
    } else if (!digits()) {
      return false;
    }
    if (eat('.') && !digits()) return false;
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (!eat('+')) eat('-');
      if (!digits()) return false;
    }
    double parsed = 0;
    const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, parsed);
    return error == std::errc() && end == text_.data() + at_;
  }

  bool digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }

  // A name at the top level: decoded just far enough to tell "url" and "key" from the rest.
  bool member_name(Member& member) {
    std::string name;
    name.reserve(4);
    NameSink sink{name};
    if (!string_body(&sink)) return false;
    member = sink.overflow ? Member::other : name == "url" ? Member::url : name == "key" ? Member::key : Member::other;
    return true;
  }

  bool string_into(std::string& out) {
    // The decoded text is never longer than the raw one.
    out.reserve(text_.size() - at_);
    ResultSink sink{out};
    return string_body(&sink);
  }

  struct Sink {
    virtual ~Sink() = default;
    virtual void put(char c) = 0;
  };
  struct ResultSink final : Sink {
    explicit ResultSink(std::string& s) : out(s) {}
    void put(char c) override { out.push_back(c); }
    std::string& out;
  };
  // Keeps at most four characters: enough to compare with the two names.
  struct NameSink final : Sink {
    explicit NameSink(std::string& s) : out(s) {}
    void put(char c) override {
      if (out.size() < 4) {
        out.push_back(c);
      } else {
        overflow = true;
      }
    }
    std::string& out;
    bool overflow = false;
  };

  void put_code_point(Sink* sink, std::uint32_t cp) {
    if (sink == nullptr) return;
    if (cp < 0x80) {
      sink->put(static_cast<char>(cp));
    } else if (cp < 0x800) {
      sink->put(static_cast<char>(0xC0 | (cp >> 6)));
      sink->put(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      sink->put(static_cast<char>(0xE0 | (cp >> 12)));
      sink->put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      sink->put(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      sink->put(static_cast<char>(0xF0 | (cp >> 18)));
      sink->put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      sink->put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      sink->put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  std::optional<std::uint32_t> hex4() {
    if (text_.size() - at_ < 4) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return std::nullopt;
    }
    return v;
  }

  // One well-formed UTF-8 sequence starting at at_ (RFC 3629: no overlongs, no surrogates).
  std::optional<std::uint32_t> utf8() {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text_[at_ + i]); };
    const std::uint8_t b0 = byte(0);
    std::size_t length = 0;
    std::uint32_t cp = 0, low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) length = 2, cp = b0 & 0x1F;
    else if (b0 >= 0xE0 && b0 <= 0xEF) length = 3, cp = b0 & 0x0F, low = b0 == 0xE0 ? 0xA0 : 0x80, high = b0 == 0xED ? 0x9F : 0xBF;
    else if (b0 >= 0xF0 && b0 <= 0xF4) length = 4, cp = b0 & 0x07, low = b0 == 0xF0 ? 0x90 : 0x80, high = b0 == 0xF4 ? 0x8F : 0xBF;
    else return std::nullopt;
    if (text_.size() - at_ < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
      const std::uint8_t b = byte(i);
      if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return std::nullopt;
      cp = (cp << 6) | (b & 0x3F);
    }
    at_ += length;
    return cp;
  }

  // A string token from its opening quote; decoded into `sink` when one is given.
  bool string_body(Sink* sink) {
    if (!eat('"')) return false;
    for (;;) {
      if (at_ >= text_.size()) return false;
      const auto c = static_cast<std::uint8_t>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++at_;
        if (at_ >= text_.size()) return false;
        const char e = text_[at_++];
        switch (e) {
          case '"': case '\\': case '/': put_code_point(sink, static_cast<std::uint8_t>(e)); break;
          case 'b': put_code_point(sink, '\b'); break;
          case 'f': put_code_point(sink, '\f'); break;
          case 'n': put_code_point(sink, '\n'); break;
          case 'r': put_code_point(sink, '\r'); break;
          case 't': put_code_point(sink, '\t'); break;
          case 'u': {
            auto first = hex4();
            if (!first) return false;
            std::uint32_t cp = *first;
            if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              if (!eat('\\') || !eat('u')) return false;
              auto second = hex4();
              if (!second || *second < 0xDC00 || *second > 0xDFFF) return false;
              cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
            }
            put_code_point(sink, cp);
            break;
          }
          default: return false;
        }
        continue;
      }
      if (c < 0x80) {
        if (sink != nullptr) sink->put(static_cast<char>(c));
        ++at_;
        continue;
      }
      const std::size_t start = at_;
      if (!utf8()) return false;
      if (sink != nullptr) {
        for (std::size_t i = start; i < at_; ++i) sink->put(text_[i]);
      }
    }
  }

  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool eat(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string url_;
  std::string key_;
  bool has_url_ = false;
  bool has_key_ = false;
};

}  // namespace

std::optional<Ready> read_ready(std::string_view body) { return ReadyReader(body).read(); }

}  // namespace kelvoran_hop
