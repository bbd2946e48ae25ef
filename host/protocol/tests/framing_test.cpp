/*
 * Tests the framing of the control stream. encodeFrame writes a 4-byte big-endian length counting
 * the type byte and payload, then the type, then the payload. FrameReceiver takes the stream in
 * any segmentation and reports each step as delivered, skipped, needing more, or a bad length.
 * feed drives the receiver the way the link does. A replaced global operator new records the
 * largest allocation while g_watching is set, to show the receiver does not allocate a
 * peer-announced length up front.
 */
#include "protocol/Framing.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

// GCC cannot see that the replaced operator new below pairs with the replaced delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// The largest single allocation while a test watches; the receiver must never size a buffer by
// the length a peer announces.
namespace {
// Relaxed order suffices here because each test sets, checks and clears these around one call on
// its own thread.
std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};
}  // namespace

void* operator new(std::size_t size) {
  if (g_watching.load(std::memory_order_relaxed) &&
      size > g_largest.load(std::memory_order_relaxed))
    g_largest.store(size, std::memory_order_relaxed);
  // malloc(0) may return null, so a zero-byte request asks for one byte; otherwise a successful
  // new could throw bad_alloc.
  if (void* p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}
// Both delete forms free, matching the malloc in the replaced new.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace qel::host::protocol {
namespace {

struct Received {
  std::vector<Frame> frames;
  int skipped = 0;
  bool badLength = false;
};

// Feeds `bytes` in pieces of `piece` bytes, acting on every step as the link does.
Received feed(FrameReceiver& receiver, std::span<const std::uint8_t> bytes, std::size_t piece) {
  Received out;
  // The outer loop cuts the pieces. The inner loop keeps handing the rest of a piece back, because
  // one step may consume only part of it.
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    auto chunk = bytes.subspan(at, std::min(piece, bytes.size() - at));
    while (!chunk.empty()) {
      const auto step = receiver.consume(chunk);
      chunk = chunk.subspan(step.consumed);
      if (step.status == FrameReceiver::Status::Delivered)
        out.frames.push_back(receiver.takeFrame());
      else if (step.status == FrameReceiver::Status::Skipped)
        ++out.skipped;
      else if (step.status == FrameReceiver::Status::BadLength) {
        // After a bad length the receiver keeps failing, so feeding stops here.
        out.badLength = true;
        return out;
      }
    }
  }
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Framing, EmptyPayloadIsFiveBytes) {
  // The length counts the type byte: an empty payload gives L = 1, and two payload bytes give L =
  // 3.
  EXPECT_EQ(encodeFrame(MessageType::goodbye, {}), (Bytes{0x00, 0x00, 0x00, 0x01, 0x03}));
  EXPECT_EQ(encodeFrame(MessageType::ping, Bytes{0xAB, 0xCD}),
            (Bytes{0x00, 0x00, 0x00, 0x03, 0x40, 0xAB, 0xCD}));
}

TEST(FrameReceiver, SameMessagesWhateverTheSegmentation) {
  const Bytes payload(300, 0x5A);
  // Four frames, one of them of unknown type 0x04, so three are delivered and one is skipped.
  const Bytes stream = concat({*encodeFrame(MessageType::requestKeyframe, {}),
                               *encodeFrame(MessageType::pencil, payload),
                               *encodeFrame(std::uint8_t{0x04}, Bytes{1, 2, 3}),  // unknown
                               *encodeFrame(MessageType::ping, Bytes{9})});
  // Pieces of 1, 2, 5 and 7 bytes split headers and bodies at different points, and the last size
  // feeds the whole stream at once.
  for (std::size_t piece :
       {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{7}, stream.size()}) {
    FrameReceiver receiver;
    const auto got = feed(receiver, stream, piece);
    ASSERT_FALSE(got.badLength);
    ASSERT_EQ(got.frames.size(), 3u) << "pieces of " << piece;
    EXPECT_EQ(got.frames[0].type, MessageType::requestKeyframe);
    EXPECT_TRUE(got.frames[0].payload.empty());
    EXPECT_EQ(got.frames[1].type, MessageType::pencil);
    EXPECT_EQ(got.frames[1].payload, payload);
    EXPECT_EQ(got.frames[2].type, MessageType::ping);
    EXPECT_EQ(got.frames[2].payload, Bytes{9});
    EXPECT_EQ(got.skipped, 1);
    EXPECT_TRUE(receiver.atFrameBoundary());
  }
}

TEST(FrameReceiver, UnknownTypesAreSkippedAndTheNextFrameArrives) {
  // Both 0x00 and 0xFF are skipped like any other unknown type, so neither end of the byte range
  // is special.
  for (int type : {0x00, 0x04, 0x12, 0x55, 0xFF}) {
    FrameReceiver receiver;
    const Bytes stream = concat({*encodeFrame(static_cast<std::uint8_t>(type), Bytes(40, 1)),
                                 *encodeFrame(MessageType::hello, Bytes{'{', '}'})});
    const auto got = feed(receiver, stream, 3);
    EXPECT_EQ(got.skipped, 1) << type;
    ASSERT_EQ(got.frames.size(), 1u);
    EXPECT_EQ(got.frames[0].type, MessageType::hello);
  }
}

TEST(FrameReceiver, LengthLimits) {
  struct Case {
    Bytes header;
    bool bad;
  };
  // The limit is 0x02000000, which is 33554432. L = 0 is bad because not even the type byte is
  // covered.
  const Case cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, true},                                      // L = 0
      {{0x02, 0x00, 0x00, 0x01}, true},                                      // one past the limit
      {{0xFF, 0xFF, 0xFF, 0xFF}, true},  {{0x02, 0x00, 0x00, 0x00}, false},  // the limit itself
      {{0x00, 0x00, 0x00, 0x01}, false},                                     // type byte only
  };
  for (const auto& c : cases) {
    FrameReceiver receiver;
    const auto step = receiver.consume(concat({c.header, {0x40}}));
    if (c.bad) {
      EXPECT_EQ(step.status, FrameReceiver::Status::BadLength);
      // A bad length consumes only its four length bytes, and the receiver answers BadLength again
      // on the next call.
      EXPECT_EQ(step.consumed, 4u);
      EXPECT_EQ(receiver.consume(Bytes{0x40}).status, FrameReceiver::Status::BadLength);
    } else {
      EXPECT_NE(step.status, FrameReceiver::Status::BadLength);
      // A good length consumes the header and the type byte, 5 bytes in all.
      EXPECT_EQ(step.consumed, 5u);
    }
  }
}

TEST(FrameReceiver, AnnouncedLengthIsNotAllocatedBeforeItsBytesArrive) {
  FrameReceiver receiver;
  // Announces the largest length with type 0x20, then sends only 1000 body bytes. Allocations must
  // stay under 64 KiB rather than the announced 32 MiB.
  const Bytes start = concat({{0x02, 0x00, 0x00, 0x00, 0x20}, Bytes(1000, 7)});
  g_largest = 0;
  g_watching = true;
  const auto step = receiver.consume(start);
  g_watching = false;
  EXPECT_EQ(step.status, FrameReceiver::Status::NeedMore);
  EXPECT_EQ(step.consumed, start.size());
  EXPECT_LT(g_largest.load(), std::size_t{64 * 1024});

  // An unknown type's body is counted off, never kept.
  FrameReceiver skipping;
  // With unknown type 0x04, the 100000 body bytes are counted off with no allocation at all.
  const Bytes unknown = concat({{0x02, 0x00, 0x00, 0x00, 0x04}, Bytes(100000, 7)});
  g_largest = 0;
  g_watching = true;
  skipping.consume(unknown);
  g_watching = false;
  EXPECT_EQ(g_largest.load(), 0u);
}

TEST(FrameReceiver, LargestFrameIsDelivered) {
  // L counts the type byte, so the largest payload is kMaxFrameLength - 1. Marking both ends
  // checks that no byte is lost at either edge.
  Bytes payload(kMaxFrameLength - 1);
  payload.front() = 1;
  payload.back() = 2;
  const Bytes stream = *encodeFrame(MessageType::videoFrame, payload);
  FrameReceiver receiver;
  // Fed in 64 KiB pieces, so the frame spans hundreds of consume calls.
  const auto got = feed(receiver, stream, 65536);
  ASSERT_EQ(got.frames.size(), 1u);
  EXPECT_EQ(got.frames[0].payload, payload);
}

TEST(FrameReceiver, StreamEndingMidFrameIsNotAtABoundary) {
  FrameReceiver receiver;
  const Bytes frame = *encodeFrame(MessageType::text, Bytes(10, 'a'));
  // The first two bytes stop inside the length, and the next six stop inside the body.
  receiver.consume(std::span(frame).first(2));
  EXPECT_FALSE(receiver.atFrameBoundary());
  receiver.consume(std::span(frame).subspan(2, 6));
  EXPECT_FALSE(receiver.atFrameBoundary());
}

}  // namespace
}  // namespace qel::host::protocol
