#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

#include "archive/deflate64.hpp"
#include "support/zip_writer.hpp"

using namespace quarn::zip::detail;

namespace {

// Feeds `packed` to the inflater `chunk` bytes at a time and takes its output `out_chunk` bytes
// at a time, so that every refill and resume point is crossed.
Decoded<std::string> inflate_all(const std::string& packed, bool deflate64, std::size_t chunk, std::size_t out_chunk) {
  std::size_t pos = 0;
  CompressedInput in([&]() -> Decoded<std::span<const std::uint8_t>> {
    std::size_t n = std::min(chunk, packed.size() - pos);
    auto span = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(packed.data()) + pos, n);
    pos += n;
    return span;
  });
  auto decoder = make_inflater(deflate64);
  std::string out;
  std::vector<std::uint8_t> buf(out_chunk);
  while (true) {
    auto n = decoder->decode(in, buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    out.append(reinterpret_cast<const char*>(buf.data()), *n);
  }
}

std::string deflate_with(const std::string& data, int level, int strategy) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 9, strategy);
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A bit stream written as deflate sends it: Huffman codes from their top bit, extra bits and
// header fields from their lowest.
struct Bits {
  std::vector<int> bits;
  Bits& code(unsigned value, int len) {
    for (int b = len - 1; b >= 0; --b) bits.push_back((value >> b) & 1);
    return *this;
  }
  Bits& extra(unsigned value, int len) {
    for (int b = 0; b < len; ++b) bits.push_back((value >> b) & 1);
    return *this;
  }
  std::string bytes() const {
    std::string out((bits.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < bits.size(); ++i)
      if (bits[i]) out[i / 8] = static_cast<char>(out[i / 8] | (1 << (i % 8)));
    return out;
  }
};

}  // namespace

// The plain mode against zlib's own deflate streams: stored, fixed and dynamic blocks, long and
// overlapping matches, with input and output cut at awkward places. (Deflate64 streams written
// by 7z are read in the reader's method table.)
TEST(Inflater, MatchesZlibOnItsStreams) {
  std::mt19937 rng(42);
  std::string random(200000, '\0');
  for (auto& c : random) c = static_cast<char>(rng());
  std::string text;
  for (int i = 0; i < 30000; ++i) text += "word" + std::to_string(rng() % 500) + (i % 7 ? " " : "\n");
  std::string runs = std::string(100000, 'a') + random.substr(0, 5000) + std::string(3, 'b') + random.substr(0, 5000);
  // Byte frequencies that grow like Fibonacci numbers: the rare bytes get the longest codes
  // (15 bits), beyond the first level of the decoding tables.
  std::string skewed;
  for (std::size_t i = 0, a = 1, b = 1; i < 25; ++i, a = std::exchange(b, a + b))
    skewed.append(a, static_cast<char>('A' + i));
  std::shuffle(skewed.begin(), skewed.end(), rng);

  struct Level {
    int level;
    int strategy;
  };
  const Level levels[] = {
      {0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {9, Z_DEFAULT_STRATEGY}, {9, Z_FIXED}, {6, Z_RLE},
      {6, Z_HUFFMAN_ONLY}};
  for (const auto& data : {std::string(), std::string("x"), random, text, runs, skewed}) {
    for (auto lv : levels) {
      SCOPED_TRACE(::testing::Message() << "size " << data.size() << " level " << lv.level << " strategy "
                                        << lv.strategy);
      auto packed = deflate_with(data, lv.level, lv.strategy);
      for (auto [in_chunk, out_chunk] : {std::pair<std::size_t, std::size_t>{1, 7}, {4096, 65536}, {1 << 20, 1}}) {
        if (out_chunk == 1 && data.size() > 20000) continue;  // byte-wise output only on small data
        auto r = inflate_all(packed, false, in_chunk, out_chunk);
        ASSERT_TRUE(r) << r.error();
        ASSERT_TRUE(*r == data);
      }
    }
  }
}

TEST(Inflater, RefusesBrokenStreams) {
  std::string text(50000, 'k');
  for (std::size_t i = 0; i < text.size(); i += 13) text[i] = static_cast<char>('a' + i % 17);
  auto packed = deflate_with(text, 9, Z_DEFAULT_STRATEGY);
  struct Case {
    std::string label;
    std::string stream;
    std::string text;
  };
  // A final fixed block: literal 'a' (8-bit code 0x30 + 0x61), then length 3 (code 257, 7 bits)
  // from distance 2 (code 1): one byte out, two back.
  std::string too_far = Bits().extra(1, 1).extra(1, 2).code(0x30 + 0x61, 8).code(1, 7).code(1, 5).extra(0, 16).bytes();
  // A final dynamic block whose literal code is incomplete: 'a' is 0 and the end of the block
  // 10, so the bits 11 are no code. The code-length code gives the lengths 0, 1, 2 and 18 two
  // bits each (00, 01, 10, 11); the one distance code is 1 bit.
  Bits dynamic;
  dynamic.extra(1, 1).extra(2, 2).extra(0, 5).extra(0, 5).extra(14, 4);
  for (int len : {0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2}) dynamic.extra(len, 3);
  dynamic.code(3, 2).extra(86, 7).code(1, 2);               // 97 zeros, then 'a': 1
  dynamic.code(3, 2).extra(127, 7).code(3, 2).extra(9, 7);  // 158 zeros
  dynamic.code(2, 2).code(1, 2);                            // end of block: 2; distance: 1
  Bits unused = dynamic, ended = dynamic;
  std::string no_code = unused.code(0, 1).code(3, 2).extra(0, 16).bytes();
  std::string a_then_end = ended.code(0, 1).code(2, 2).bytes();
  for (bool d64 : {false, true}) {
    auto r = inflate_all(a_then_end, d64, 3, 1000);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "a");
  }
  const Case cases[] = {
      {"unused code", no_code, "invalid Huffman code"},
      {"cut", packed.substr(0, packed.size() / 2), "ends early"},
      {"empty", "", "ends early"},
      {"reserved block type", std::string("\x07", 1), "invalid block type"},
      {"stored length", std::string("\x01\x05\x00\x00\x00", 5), "does not match its complement"},
      {"distance before the start", too_far, "distance too far back"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (bool d64 : {false, true}) {
      auto r = inflate_all(c.stream, d64, 3, 1000);
      ASSERT_FALSE(r);
      EXPECT_NE(r.error().find(c.text), std::string::npos) << r.error();
    }
  }
}

// Length code 285 and distance codes 30 and 31 are what set Deflate64 apart: in a fixed block,
// code 285 is 11000101 and takes 16 extra bits; distance code 30 is 11110 and takes 14.
TEST(Inflater, Deflate64LongLengthsAndDistances) {
  // A stored block of 40,000 bytes, then a final fixed block copying 1,000 bytes from 32,769
  // back with length code 285 (3 + 997) and distance code 30 (32769 + 0).
  std::mt19937 rng(5);
  std::string head(40000, '\0');
  for (auto& c : head) c = static_cast<char>(rng());
  std::string stream;
  stream += '\x00';  // not final, stored; the rest of the byte is dropped
  stream += static_cast<char>(40000 & 0xff);
  stream += static_cast<char>(40000 >> 8);
  stream += static_cast<char>(~40000 & 0xff);
  stream += static_cast<char>((~40000 >> 8) & 0xff);
  stream += head;
  // A final fixed block: code 285 (8 bits 11000101) with 16 extra bits 997, distance code 30
  // (5 bits) with 14 extra bits 0, then the end of the block (code 256, 7 bits 0).
  stream +=
      Bits().extra(1, 1).extra(1, 2).code(0b11000101, 8).extra(997, 16).code(30, 5).extra(0, 14).code(0, 7).bytes();

  std::string want = head + head.substr(40000 - 32769, 1000);
  auto r = inflate_all(stream, true, 777, 4096);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(*r == want);
  // Plain deflate reads code 285 as a fixed 258 without extra bits, and so reads something else.
  auto plain = inflate_all(stream, false, 777, 4096);
  EXPECT_TRUE(!plain || *plain != want);
}
