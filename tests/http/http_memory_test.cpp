// What one call of each request routine takes from the heap at its peak, against the body
// it keeps: counted by replacing operator new, where the bodies, texts and decoded pages
// live. No timing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "http/body_buffer.h"
#include "http/win_http_client.h"
#include "http/win_inet_client.h"
#include "tests/fixtures/recording_server.h"
#include "tests/support/counted_heap.h"


namespace {

using namespace std::chrono_literals;
using fixtures::RecordingServer;
using fixtures::Response;

constexpr std::size_t kMiB = 1 << 20;
constexpr std::size_t kPiece = 64 * 1024;

// The most the call held above what was held before it.
template <class Call>
std::size_t peakOf(Call call) {
  const std::size_t before = counted_heap::live.load();
  counted_heap::resetPeak();
  call();
  return counted_heap::peak.load() - before;
}

// `pieces` times `piece` as the body, sent a piece at a time so that the server holds
// only one.
Response bodyOf(const std::string& head, const std::string& piece, std::size_t pieces) {
  return Response()
      .send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(head.size() + piece.size() * pieces) +
            "\r\n\r\n" + head)
      .repeat(piece, 0ms, pieces);
}

TEST(RequestMemory, APlainBodyIsHeldOnce) {
  const std::size_t pieces = 48 * kMiB / kPiece;
  const std::string piece(kPiece, 'x');
  RecordingServer server;
  server.respondWith(bodyOf("", piece, pieces));
  std::size_t size = 0;
  EXPECT_LT(peakOf([&] { size = winHttpRequest(server.url("/")).size(); }), 48 * kMiB * 5 / 4);
  EXPECT_EQ(size, 48 * kMiB);

  EXPECT_LT(peakOf([&] { size = winInetRequest(server.url("/")).size(); }), 48 * kMiB * 5 / 4);
  EXPECT_EQ(size, 48 * kMiB);
}

// A body that names no length comes in blocks, gathered into one piece at its end: twice
// its size for that moment, no more.
TEST(RequestMemory, ABodyWithoutALengthIsGatheredOnce) {
  RecordingServer server;
  server.respondWith(Response()
                         .send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
                         .repeat(std::string(kPiece, 'x'), 0ms, 48 * kMiB / kPiece)
                         .close());
  std::size_t size = 0;
  EXPECT_LT(peakOf([&] { size = winHttpRequest(server.url("/")).size(); }), 48 * kMiB * 17 / 8);
  EXPECT_EQ(size, 48 * kMiB);
  EXPECT_LT(peakOf([&] { size = winInetRequest(server.url("/")).size(); }), 48 * kMiB * 17 / 8);
  EXPECT_EQ(size, 48 * kMiB);
}

// The bytes and the text are both wanted, so both are kept: twice the body, no more.
TEST(RequestMemory, BodyBytesBesideTheTextTakeTwiceTheBody) {
  RecordingServer server;
  server.respondWith(bodyOf("", std::string(kPiece, 'x'), 32 * kMiB / kPiece));
  ByteArray bytes;
  std::size_t size = 0;
  const std::size_t held = peakOf([&] {
    size = winHttpRequest(server.url("/"), {}, {}, nullptr, nullptr, {}, nullptr, {}, {}, {}, {},
                          {}, {}, {}, nullptr, nullptr, &bytes)
               .size();
  });
  EXPECT_EQ(size, 32 * kMiB);
  EXPECT_EQ(bytes.size(), 32 * kMiB);
  EXPECT_LT(held, 2 * 32 * kMiB * 9 / 8);
}

// A page in another charset: its bytes (in the stream) and its decoded text stand side by
// side while it is read, a piece at a time, and never its whole UTF-16 form.
TEST(RequestMemory, ARedecodedPageHoldsItsBytesAndItsTextOnly) {
  const std::string head = "<html><meta charset=utf-8>";
  const struct {
    const char* what;
    std::string piece;
    std::size_t textPerByte8;  // GBK bytes per 8 body bytes
  } pages[] = {
      {"ASCII", std::string(kPiece, 'a'), 8},
      {"Chinese", [] {
         std::string piece;
         while (piece.size() + 3 <= kPiece) piece += "\xE4\xB8\xAD";  // 中
         return piece;
       }(), 5},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.what);
    const std::size_t pieces = 32 * kMiB / kPiece;
    const std::size_t body = head.size() + page.piece.size() * pieces;
    RecordingServer server;
    server.respondWith(bodyOf(head, page.piece, pieces));
    std::size_t size = 0;
    const std::size_t held = peakOf([&] { size = winHttpRequest(server.url("/")).size(); });
    EXPECT_GT(size, body * page.textPerByte8 / 8 - kMiB);
    EXPECT_LT(held, 2 * body + 4 * kMiB);
  }
}

TEST(RequestMemory, AnEndlessBodyStopsAtTheLimit) {
  RecordingServer server;
  server.respondWith(
      Response().send("HTTP/1.1 200 OK\r\n\r\n").repeat(std::string(kPiece, 'x'), 0ms));
  EXPECT_LT(peakOf([&] { EXPECT_EQ(winHttpRequest(server.url("/")), ""); }),
            kMaxBodyBytes * 5 / 4);
  EXPECT_LT(peakOf([&] { EXPECT_TRUE(winInetRequest(server.url("/")).empty()); }),
            kMaxBodyBytes * 5 / 4);
}

}  // namespace
