/*
 * Checks the request-signing helper against fixed vectors and general properties, then checks the
 * MD5 helper against known digests and against Poco's MD5 engine. The signing tests call
 * CosSign::Compute with a fixed key-time window, so every intermediate part can be compared
 * exactly: key time, sign key, header and parameter lists, the canonical HTTP string, the string
 * to sign, the signature and the authorization header. CosSign::Sign reads the current clock, so
 * only its time window is checked. The MD5 test feeds one buffer in pieces of many sizes to
 * exercise the handling of 64-byte block boundaries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "cos_sign.h"

namespace {

using cos_sdk::CosSign;

// The expected hashes in the vector tests depend on these values, so changing any of them
// invalidates those vectors.
const char kSecretKey[] = "Zx8kQ2mW7rT4bN1pL6vY3cH9sJ5dF0gA";
const char kHost[] = "examplebucket-1250000000.cos.ap-guangzhou.example.com";
// The window is one hour: 1767229200 - 1767225600 = 3600 seconds. Both ends appear verbatim in
// key_time as "start;end".
constexpr uint64_t kStart = 1767225600;
constexpr uint64_t kEnd = 1767229200;

TEST(CosSignTest, PutWithNonAsciiPathMatchesVector) {
  const std::map<std::string, std::string> headers = {
      {"Host", kHost},
      {"Content-Length", "5"},
      {"Content-Type", "application/octet-stream"},
      {"x-cos-storage-class", "STANDARD_IA"},
  };
  // The empty braces are the URL parameters. With none, url_param_list is empty and the parameter
  // line of http_string is blank.
  CosSign::Parts p = CosSign::Compute("AKIDEXAMPLE", kSecretKey, "PUT",
                                      u8"/photos/\u665a\u971e 2026.jpg", {}, headers, kStart, kEnd);
  EXPECT_EQ(p.key_time, "1767225600;1767229200");
  EXPECT_EQ(p.sign_key, "1eef3c7d0551efd8bc31e100b13ed11b0a15005a");
  EXPECT_EQ(p.header_list, "content-length;content-type;host;x-cos-storage-class");
  EXPECT_EQ(p.url_param_list, "");
  // Canonical layout as asserted: lowercased method, the raw path (neither the non-ASCII
  // characters nor the space are encoded), parameters, then headers, each line ending in a
  // newline. Header names are lowercased and sorted, and values are URL-encoded, so "/" in the
  // content type becomes %2F.
  EXPECT_EQ(p.http_string,
            std::string(u8"put\n/photos/\u665a\u971e 2026.jpg\n\n") +
                "content-length=5&content-type=application%2Foctet-stream&host=" + kHost +
                "&x-cos-storage-class=STANDARD_IA\n");
  // The string to sign is "sha1", the key time and a 40-hex-digit digest, each followed by a
  // newline.
  EXPECT_EQ(p.string_to_sign,
            "sha1\n1767225600;1767229200\n3abbd246ad88f6ddc46c9d7a3bcbbab23e0e8785\n");
  EXPECT_EQ(p.signature, "cf18eee0004c5968752aa665cb3fb7849dee695b");
  // Sign time and key time carry the same window, and q-header-list repeats header_list.
  EXPECT_EQ(p.authorization,
            "q-sign-algorithm=sha1&q-ak=AKIDEXAMPLE&q-sign-time=1767225600;1767229200"
            "&q-key-time=1767225600;1767229200"
            "&q-header-list=content-length;content-type;host;x-cos-storage-class"
            "&q-url-param-list=&q-signature=cf18eee0004c5968752aa665cb3fb7849dee695b");
}

// Parameter names are lowercased (versionId becomes versionid) and sorted. An empty value still
// yields "name=" in http_parameters. The path holds "+", "=" and "&", which appear only in the
// signed path and not among the parameters.
TEST(CosSignTest, DeleteWithQueryMatchesVector) {
  const std::map<std::string, std::string> params = {{"versionId", "MTg0NDUx"},
                                                     {"x-cos-traffic-limit", ""}};
  CosSign::Parts p = CosSign::Compute("AKIDEXAMPLE", kSecretKey, "DELETE", "/notes/a+b=c&d.txt",
                                      params, {{"Host", kHost}}, kStart, kEnd);
  EXPECT_EQ(p.url_param_list, "versionid;x-cos-traffic-limit");
  EXPECT_EQ(p.http_parameters, "versionid=MTg0NDUx&x-cos-traffic-limit=");
  EXPECT_EQ(p.header_list, "host");
  EXPECT_EQ(p.string_to_sign,
            "sha1\n1767225600;1767229200\n0c14eed3043197b211c04836b7ea25f3bcc15f81\n");
  EXPECT_EQ(p.signature, "e69b3d4608a44d2f27b82bebb15c44290bded2ad");
}

// Only some headers are signed. Host, Content-MD5 and the x-cos- prefixed header are kept, while
// User-Agent and Range are dropped. Names match case-insensitively and values are URL-encoded, so
// "abc==" becomes abc%3D%3D.
TEST(CosSignTest, OnlyServiceHeadersAreSigned) {
  CosSign::Parts p = CosSign::Compute(
      "id", kSecretKey, "GET", "/k", {},
      {{"host", kHost}, {"User-Agent", "x"}, {"Range", "bytes=0-1"}, {"X-Cos-Meta-A", "1"},
       {"Content-MD5", "abc=="}},
      kStart, kEnd);
  EXPECT_EQ(p.header_list, "content-md5;host;x-cos-meta-a");
  EXPECT_EQ(p.http_headers,
            std::string("content-md5=abc%3D%3D&host=") + kHost + "&x-cos-meta-a=1");
}

// Key, method, path and host each feed the signature, but the method's case does not: "get" signs
// like "GET", consistent with the lowercased method in http_string.
TEST(CosSignTest, SignatureChangesWithEveryInput) {
  auto sig = [](const std::string& key, const std::string& method, const std::string& path,
                const std::string& host) {
    return CosSign::Compute("id", key, method, path, {}, {{"Host", host}}, kStart, kEnd).signature;
  };
  const std::string base = sig(kSecretKey, "GET", "/a", kHost);
  EXPECT_NE(base, sig("other", "GET", "/a", kHost));
  EXPECT_NE(base, sig(kSecretKey, "PUT", "/a", kHost));
  EXPECT_NE(base, sig(kSecretKey, "GET", "/b", kHost));
  EXPECT_NE(base, sig(kSecretKey, "GET", "/a", "other.example.com"));
  EXPECT_EQ(base, sig(kSecretKey, "get", "/a", kHost));
}

// Only letters, digits and "-", "_", ".", "~" pass unchanged. Every other byte, including each
// byte of a multi-byte UTF-8 character (é becomes %C3%A9) and any byte at or above 0x80, becomes
// %XX in uppercase hex.
TEST(CosSignTest, UrlEncodeKeepsOnlyUnreserved) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"AZaz09-_.~", "AZaz09-_.~"},
      {" ", "%20"},
      {"a/b", "a%2Fb"},
      {"?#%&=+", "%3F%23%25%26%3D%2B"},
      {u8"\u00e9", "%C3%A9"},
      {std::string("\x01\x7f\xff", 3), "%01%7F%FF"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CosSign::UrlEncode(c.in), c.out) << c.in;
}

// Sign uses the current time, so only the window's length (the 600-second expiry) and a lower
// bound on its start can be checked.
TEST(CosSignTest, SignIsValidForTheExpiryFromNow) {
  std::string auth = CosSign::Sign("id", kSecretKey, "GET", "/a", {}, {{"Host", kHost}}, 600);
  size_t pos = auth.find("q-sign-time=");
  ASSERT_NE(pos, std::string::npos);
  unsigned long long start = 0, end = 0;
  // sscanf returns 2 only when both ends of "start;end" were parsed.
  ASSERT_EQ(sscanf(auth.c_str() + pos, "q-sign-time=%llu;%llu", &start, &end), 2);
  EXPECT_EQ(end - start, 600u);
  EXPECT_GT(start, 1700000000u);
}

}  // namespace

#include "Poco/DigestEngine.h"
#include "Poco/MD5Engine.h"
#include "fast_md5.h"

namespace {

// The 56-byte input needs a second block for MD5 padding (56 + 1 + 8 > 64), and the 64-byte input
// fills exactly one block before padding.
TEST(FastMd5Test, MatchesKnownDigestsAndPocoInAnyPieces) {
  struct Case {
    std::string in, hex;
  } known[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
  };
  for (const auto& c : known) {
    cos_sdk::FastMd5 md5;
    md5.Update(c.in.data(), c.in.size());
    EXPECT_EQ(md5.HexDigest(), c.hex) << c.in.size();
  }
  // The odd length leaves a short last piece for every piece size except the whole buffer; for
  // example 1000003 mod 64 = 3 and mod 63 = 4.
  std::string data(1000003, '\0');
  // Bytes derived from the index, so the content is deterministic and not uniform.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
  Poco::MD5Engine reference;
  reference.update(data.data(), data.size());
  const std::string expected = Poco::DigestEngine::digestToHex(reference.digest());
  // Piece sizes straddle the 64-byte block: one byte at a time, one short of a block, exactly a
  // block, one past it, a multiple of blocks, and everything at once. Each must give Poco's
  // digest.
  for (size_t piece : {1u, 63u, 64u, 65u, 4096u, 1000003u}) {
    cos_sdk::FastMd5 md5;
    // std::min trims the final piece to what remains.
    for (size_t at = 0; at < data.size(); at += piece)
      md5.Update(data.data() + at, std::min(piece, data.size() - at));
    EXPECT_EQ(md5.HexDigest(), expected) << piece;
  }
}

}  // namespace
