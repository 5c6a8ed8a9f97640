/*
 * Checks how a request path finds a brotli-compressed asset and how that asset is served with its
 * body, content type and, for a page, the content security policy. Fixture compresses short texts,
 * keeps the bytes and registers them in a Context, which the tests pass to resolve_asset and
 * serve_asset. Decompression and the choice of content type are also tested directly.
 */
#include "desktop/assets.hpp"

#include <gtest/gtest.h>

#include <brotli/encode.h>

namespace desktop {
namespace {

std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Goes in as the capacity of `out` and comes back as the number of bytes written, which the
  // resize below relies on.
  std::size_t size = out.size();
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has one to
  // return.
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

struct Fixture {
  std::map<std::string, std::vector<std::uint8_t>> stored;
  Context context;

  // Bodies are C strings, so a text ends at its first zero byte. `stored` is filled completely
  // before its entries are registered, and it lives as long as the context.
  explicit Fixture(std::initializer_list<std::pair<const char*, const char*>> files) {
    for (const auto& [path, body] : files) stored[path] = brotli(body);
    for (const auto& [path, bytes] : stored) context.assets.files.emplace(path, bytes);
  }
};

TEST(Assets, LookupTriesPathThenHtmlThenIndexThenTheEntryPage) {
  // Both "/docs" and "/docs/index.html" exist, so the cases can tell an exact match from the index
  // lookup.
  Fixture site({{"/index.html", "entry"},
                {"/about.html", "about"},
                {"/docs/index.html", "docs"},
                {"/assets/app.js", "js"},
                {"/docs", "bare docs"}});
  struct Case {
    const char* request;
    const char* key;
  };
  // A missing leading slash is supplied, the query and fragment are cut off, and %61 is decoded to
  // "a" before the lookup. A missing script also gets the entry page, not an error.
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"assets/app.js", "/assets/app.js"},
      {"/about", "/about.html"},
      {"/docs", "/docs"},                 // the path itself comes first
      {"/docs/", "/docs/index.html"},
      {"/jobs", "/index.html"},           // unknown paths fall back to the entry page
      {"/assets/missing.js", "/index.html"},
      {"/assets/app.js?v=2#top", "/assets/app.js"},
      {"/assets/%61pp.js", "/assets/app.js"},
  };
  for (const auto& c : cases) {
    auto found = resolve_asset(site.context.assets, c.request);
    ASSERT_TRUE(found) << c.request;
    EXPECT_EQ(found->key, c.key) << c.request;
  }
}

// The fallback works only while "/index.html" is stored; otherwise the error quotes the path that
// was asked for.
TEST(Assets, WithoutAnEntryPageAnUnknownPathIsNotFound) {
  Fixture site({{"/assets/app.js", "js"}});
  EXPECT_FALSE(resolve_asset(site.context.assets, "/jobs"));
  auto served = serve_asset(site.context, "/jobs");
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(), "asset not found: /jobs");
}

TEST(Assets, ServedBodiesAreDecompressedWithTheirContentType) {
  // 200017 bytes that shrink to very little, so the output far outgrows the input. The different
  // ending shows that the last part is not lost.
  std::string module(200000, 'x');
  module += "export default 1;";
  Fixture site({{"/index.html", "<!doctype html>"}, {"/assets/index-DOr6FHoy.js", module.c_str()}});
  auto page = serve_asset(site.context, "/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "<!doctype html>");
  EXPECT_EQ(page->content_type, "text/html");
  EXPECT_FALSE(page->content_security_policy);
  auto script = serve_asset(site.context, "/assets/index-DOr6FHoy.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->body, module);
  EXPECT_EQ(script->content_type, "text/javascript");

  // Set after the first requests, so the policy has to be read at serving time. It goes out with
  // the page but not with the script.
  site.context.config.content_security_policy = "default-src 'self'";
  EXPECT_EQ(serve_asset(site.context, "/")->content_security_policy, "default-src 'self'");
  EXPECT_FALSE(serve_asset(site.context, "/assets/index-DOr6FHoy.js")->content_security_policy);
}

TEST(Assets, DamagedStreamsAreErrors) {
  auto good = brotli("hello, world, hello, world");
  EXPECT_EQ(decompress_brotli(good).value(), "hello, world, hello, world");
  auto cut = good;
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(decompress_brotli(cut));
  auto trailing = good;
  // A complete stream followed by one more byte is refused too, so reaching the end of the stream
  // is not enough: all input must be used.
  trailing.push_back(0);
  EXPECT_FALSE(decompress_brotli(trailing));
  std::vector<std::uint8_t> junk{0xff, 0xff, 0xff, 0xff};
  EXPECT_FALSE(decompress_brotli(junk));
}

TEST(Assets, ContentTypesFollowTheExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  // The extension is matched without regard to case, as .JPG shows, and a dot in a folder name, as
  // in "/dir.d/file", does not start one.
  const Case cases[] = {
      {"/index.html", "text/html"},         {"/a/b.js", "text/javascript"},  {"/a.css", "text/css"},
      {"/a.svg", "image/svg+xml"},          {"/a.webp", "image/webp"},       {"/a.avif", "image/avif"},
      {"/a.JPG", "image/jpeg"},             {"/a.png", "image/png"},         {"/f.woff2", "font/woff2"},
      {"/noext", "application/octet-stream"}, {"/dir.d/file", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace desktop
