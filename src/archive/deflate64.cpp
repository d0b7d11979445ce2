#include "archive/deflate64.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace quarn::zip::detail {

namespace {

constexpr int kMaxBits = 15;
constexpr std::size_t kWindow = 1u << 16;  // enough for both variants; distances are checked

constexpr std::array<std::uint16_t, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint32_t, 32> kDistBase{1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                                  49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                                  2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistExtra{0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                  7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

struct Failure {
  std::string what;
};

// A canonical Huffman code as lookup tables, as zlib's inflate decodes: the next `root` bits of
// the stream (codes arrive from their first bit, so the table is indexed by bit-reversed codes)
// give the symbol and its length at once. A code longer than `root` bits continues in a second
// table, reached from its first `root` bits and indexed by the bits after them.
struct Huffman {
  struct Entry {
    std::uint16_t value = 0;    // the symbol, or where the second table starts
    std::uint8_t bits = 0;      // bits the entry takes; 0: no code has these bits
    std::uint8_t sub_bits = 0;  // not 0: `value` is a second table indexed by this many bits
  };
  std::vector<Entry> table;
  int root = 1;
  int max_len = 0;

  void build(const std::uint8_t* lengths, std::size_t n, int root_bits) {
    std::array<std::uint16_t, kMaxBits + 1> count{};
    for (std::size_t i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    int left = 1;
    max_len = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      left <<= 1;
      left -= count[len];
      if (left < 0) throw Failure{"over-subscribed code lengths"};
      if (count[len] != 0) max_len = len;
    }
    root = std::max(1, std::min(root_bits, max_len));
    const int sub_bits = max_len > root ? max_len - root : 0;
    table.assign(std::size_t{1} << root, Entry{});
    std::array<std::uint16_t, kMaxBits + 2> next{};
    for (int len = 1, code = 0; len <= kMaxBits; ++len) {
      code = (code + count[len - 1]) << 1;
      next[len] = static_cast<std::uint16_t>(code);
    }
    for (std::size_t sym = 0; sym < n; ++sym) {
      int len = lengths[sym];
      if (len == 0) continue;
      unsigned reversed = reverse(next[len]++, len);
      auto value = static_cast<std::uint16_t>(sym);
      if (len <= root) {
        for (unsigned i = reversed; i < (1u << root); i += 1u << len)
          table[i] = Entry{value, static_cast<std::uint8_t>(len), 0};
        continue;
      }
      unsigned prefix = reversed & ((1u << root) - 1);
      if (table[prefix].sub_bits == 0) {
        table[prefix] = Entry{static_cast<std::uint16_t>(table.size()), static_cast<std::uint8_t>(root),
                              static_cast<std::uint8_t>(sub_bits)};
        table.resize(table.size() + (std::size_t{1} << sub_bits));
      }
      std::size_t start = table[prefix].value;
      int rest = len - root;
      for (unsigned i = reversed >> root; i < (1u << sub_bits); i += 1u << rest)
        table[start + i] = Entry{value, static_cast<std::uint8_t>(rest), 0};
    }
  }

  static unsigned reverse(unsigned code, int len) {
    unsigned out = 0;
    for (int i = 0; i < len; ++i, code >>= 1) out = (out << 1) | (code & 1u);
    return out;
  }
};

// First-table sizes: most literal and length codes are shorter than 10 bits, distance codes
// shorter than 8.
constexpr int kLiteralRootBits = 10;
constexpr int kDistanceRootBits = 8;
constexpr int kCodeLengthRootBits = 7;

class Inflater final : public Decoder {
 public:
  explicit Inflater(bool deflate64) : deflate64_(deflate64), window_(kWindow) {}

  Decoded<std::size_t> decode(CompressedInput& in, std::span<std::uint8_t> out) override {
    in_ = &in;
    try {
      std::size_t n = produce(out);
      in_ = nullptr;
      return n;
    } catch (const Failure& f) {
      in_ = nullptr;
      failed_ = f.what;
      return std::unexpected(f.what);
    }
  }

 private:
  enum class Mode { Header, Stored, Codes, Done };

  // ---- bits, least significant first; the buffer holds nothing above bit_count_ ----
  // Up to `bits` bits in the buffer when the data holds them; false at the end of the data.
  bool fill(int bits) {
    while (bit_count_ < bits) {
      if (in_->available() >= 8) {
        // Whole bytes at once while the chunk has eight to spare.
        std::uint64_t word;
        std::memcpy(&word, in_->next, 8);
        if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
        int take = (63 - bit_count_) >> 3;
        bit_buffer_ |= word << bit_count_;
        in_->next += take;
        bit_count_ += take * 8;
        bit_buffer_ &= (std::uint64_t{1} << bit_count_) - 1;
        continue;
      }
      if (in_->next == in_->end) {
        auto more = in_->refill();
        if (!more) throw Failure{more.error()};
        if (!*more) return false;
        continue;
      }
      bit_buffer_ |= static_cast<std::uint64_t>(*in_->next++) << bit_count_;
      bit_count_ += 8;
    }
    return true;
  }
  void need(int bits) {
    if (!fill(bits)) throw Failure{"compressed data ends early"};
  }
  void drop(int n) {
    bit_buffer_ >>= n;
    bit_count_ -= n;
  }
  std::uint32_t bits(int n) {
    if (n == 0) return 0;
    need(n);
    auto v = static_cast<std::uint32_t>(bit_buffer_ & ((1ull << n) - 1));
    bit_buffer_ >>= n;
    bit_count_ -= n;
    return v;
  }
  int decode_symbol(const Huffman& h) {
    // Near the end of the data fewer bits may be there than the longest code; the entry's
    // length tells whether the bits looked at were all real.
    int longest = h.max_len;
    fill(longest);
    auto e = h.table[bit_buffer_ & ((std::uint64_t{1} << h.root) - 1)];
    if (e.sub_bits != 0) {
      if (bit_count_ < h.root) throw Failure{"compressed data ends early"};
      drop(h.root);
      longest -= h.root;
      e = h.table[e.value + (bit_buffer_ & ((std::uint64_t{1} << e.sub_bits) - 1))];
    }
    if (e.bits == 0 || e.bits > bit_count_)
      throw Failure{e.bits == 0 && bit_count_ >= longest ? "invalid Huffman code" : "compressed data ends early"};
    drop(e.bits);
    return e.value;
  }

  // ---- output through the window ----
  void put(std::uint8_t byte, std::uint8_t* out) {
    *out = byte;
    window_[window_pos_] = byte;
    window_pos_ = (window_pos_ + 1) & (kWindow - 1);
    ++total_;
  }

  // As much of the current match as fits into `out`, in pieces that neither wrap around the
  // window nor reach into the bytes they produce (a match closer than its length repeats itself
  // a distance at a time).
  std::size_t copy_match(std::span<std::uint8_t> out) {
    std::size_t n = 0;
    while (copy_left_ > 0 && n < out.size()) {
      std::size_t from = (window_pos_ + kWindow - copy_dist_) & (kWindow - 1);
      std::size_t piece = std::min({copy_left_, out.size() - n, kWindow - from, kWindow - window_pos_, copy_dist_});
      if (piece == 1) {
        put(window_[from], &out[n]);
      } else {
        std::memcpy(&out[n], &window_[from], piece);
        std::memcpy(&window_[window_pos_], &out[n], piece);
        window_pos_ = (window_pos_ + piece) & (kWindow - 1);
        total_ += piece;
      }
      n += piece;
      copy_left_ -= piece;
    }
    return n;
  }

  void read_header() {
    final_ = bits(1) != 0;
    switch (bits(2)) {
      case 0: {
        // Stored: the rest of the current byte is dropped, then LEN and its complement.
        bits(bit_count_ % 8);
        std::uint32_t len = bits(16);
        std::uint32_t nlen = bits(16);
        if ((len ^ 0xffffu) != nlen) throw Failure{"stored block length does not match its complement"};
        stored_left_ = len;
        mode_ = Mode::Stored;
        return;
      }
      case 1:
        fixed_tables();
        mode_ = Mode::Codes;
        return;
      case 2:
        dynamic_tables();
        mode_ = Mode::Codes;
        return;
      default:
        throw Failure{"invalid block type"};
    }
  }

  void fixed_tables() {
    std::array<std::uint8_t, 288> lit{};
    for (int i = 0; i < 144; ++i) lit[i] = 8;
    for (int i = 144; i < 256; ++i) lit[i] = 9;
    for (int i = 256; i < 280; ++i) lit[i] = 7;
    for (int i = 280; i < 288; ++i) lit[i] = 8;
    literals_.build(lit.data(), lit.size(), kLiteralRootBits);
    std::array<std::uint8_t, 32> dist{};
    dist.fill(5);
    distances_.build(dist.data(), dist.size(), kDistanceRootBits);
  }

  void dynamic_tables() {
    std::size_t nlit = bits(5) + 257;
    std::size_t ndist = bits(5) + 1;
    std::size_t ncode = bits(4) + 4;
    if (nlit > 286 || ndist > (deflate64_ ? 32u : 30u)) throw Failure{"too many length or distance codes"};
    std::array<std::uint8_t, 19> code_lengths{};
    for (std::size_t i = 0; i < ncode; ++i) code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(bits(3));
    Huffman lencode;
    lencode.build(code_lengths.data(), code_lengths.size(), kCodeLengthRootBits);
    std::array<std::uint8_t, 286 + 32> lengths{};
    std::size_t i = 0;
    while (i < nlit + ndist) {
      int sym = decode_symbol(lencode);
      if (sym < 16) {
        lengths[i++] = static_cast<std::uint8_t>(sym);
        continue;
      }
      std::uint8_t value = 0;
      std::size_t repeat = 0;
      if (sym == 16) {
        if (i == 0) throw Failure{"repeated code length without a previous one"};
        value = lengths[i - 1];
        repeat = 3 + bits(2);
      } else if (sym == 17) {
        repeat = 3 + bits(3);
      } else {
        repeat = 11 + bits(7);
      }
      if (i + repeat > nlit + ndist) throw Failure{"too many code lengths"};
      while (repeat--) lengths[i++] = value;
    }
    if (lengths[256] == 0) throw Failure{"no end-of-block code"};
    literals_.build(lengths.data(), nlit, kLiteralRootBits);
    distances_.build(lengths.data() + nlit, ndist, kDistanceRootBits);
  }

  std::size_t produce(std::span<std::uint8_t> out) {
    if (!failed_.empty()) throw Failure{failed_};
    std::size_t n = 0;
    while (n < out.size()) {
      if (copy_left_ > 0) {
        n += copy_match(out.subspan(n));
        continue;
      }
      switch (mode_) {
        case Mode::Done:
          return n;
        case Mode::Header:
          read_header();
          break;
        case Mode::Stored: {
          if (stored_left_ == 0) {
            mode_ = final_ ? Mode::Done : Mode::Header;
            break;
          }
          // The bit buffer may still hold whole bytes of the block.
          while (stored_left_ > 0 && n < out.size() && bit_count_ >= 8) {
            put(static_cast<std::uint8_t>(bits(8)), &out[n++]);
            --stored_left_;
          }
          while (stored_left_ > 0 && n < out.size()) {
            if (in_->next == in_->end) {
              auto more = in_->refill();
              if (!more) throw Failure{more.error()};
              if (!*more) throw Failure{"compressed data ends early"};
            }
            std::size_t take = std::min({stored_left_, out.size() - n, in_->available()});
            for (std::size_t k = 0; k < take; ++k) put(in_->next[k], &out[n + k]);
            in_->next += take;
            n += take;
            stored_left_ -= take;
          }
          break;
        }
        case Mode::Codes: {
          // Literals in a row without going round the outer loop.
          int sym = decode_symbol(literals_);
          while (sym < 256) {
            put(static_cast<std::uint8_t>(sym), &out[n++]);
            if (n == out.size()) return n;
            sym = decode_symbol(literals_);
          }
          if (sym == 256) {
            mode_ = final_ ? Mode::Done : Mode::Header;
          } else {
            sym -= 257;
            if (sym >= 29) throw Failure{"invalid length code"};
            std::size_t len = (deflate64_ && sym == 28) ? 3 + bits(16) : kLengthBase[sym] + bits(kLengthExtra[sym]);
            int dsym = decode_symbol(distances_);
            if (dsym >= (deflate64_ ? 32 : 30)) throw Failure{"invalid distance code"};
            std::size_t dist = kDistBase[dsym] + bits(kDistExtra[dsym]);
            std::size_t reach = deflate64_ ? kWindow : kWindow / 2;
            if (dist > total_ || dist > reach) throw Failure{"distance too far back"};
            copy_left_ = len;
            copy_dist_ = dist;
          }
          break;
        }
      }
    }
    return n;
  }

  bool deflate64_;
  CompressedInput* in_ = nullptr;
  std::uint64_t bit_buffer_ = 0;
  int bit_count_ = 0;

  Mode mode_ = Mode::Header;
  bool final_ = false;
  std::size_t stored_left_ = 0;
  Huffman literals_;
  Huffman distances_;

  std::vector<std::uint8_t> window_;
  std::size_t window_pos_ = 0;
  std::uint64_t total_ = 0;
  std::size_t copy_left_ = 0;
  std::size_t copy_dist_ = 0;
  std::string failed_;
};

}  // namespace

std::unique_ptr<Decoder> make_inflater(bool deflate64) { return std::make_unique<Inflater>(deflate64); }

}  // namespace quarn::zip::detail
