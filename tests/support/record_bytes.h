// Test support: the bytes of data files as the tests build and read them. A code is two bytes,
// low byte first, two's complement; other bytes follow a pattern so that a stray write shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace codemend::testing {

// The layouts' level-4 code positions (1-based), as the tests' fixtures fill them.
inline const std::vector<int> kIndividualLevel4{22, 34, 46, 58};
inline const std::vector<int> kMarriageLevel4{17};

// `size` bytes that differ from their neighbours; `seed` makes another such sequence.
template <class Bytes = std::vector<std::byte>>
Bytes patterned(std::size_t size, unsigned seed = 0) {
  Bytes bytes(size, typename Bytes::value_type{});
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<typename Bytes::value_type>((i * 31 + seed * 7 + 11) & 0xFF);
  return bytes;
}

// Stores a code whose low byte is at the 1-based byte position.
template <class Bytes>
void put_code(Bytes& bytes, std::size_t position, int code) {
  auto bits = static_cast<std::uint16_t>(code);
  bytes[position - 1] = static_cast<typename Bytes::value_type>(bits & 0xFF);
  bytes[position] = static_cast<typename Bytes::value_type>(bits >> 8);
}

// The code whose low byte is at the 1-based byte position.
template <class Bytes>
int code_at(const Bytes& bytes, std::size_t position) {
  auto low = static_cast<unsigned>(static_cast<unsigned char>(bytes[position - 1]));
  auto high = static_cast<unsigned>(static_cast<unsigned char>(bytes[position]));
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

// The 1-based byte position, in the whole file, of position `position` of record r (from 1).
inline std::size_t file_position(int record_length, std::int64_t r, int position) {
  return static_cast<std::size_t>((r - 1) * record_length + position);
}

}  // namespace codemend::testing
