/*
 * Writes and reads zlib streams in memory and computes CRC-32. compress2 wraps the source in a
 * two-byte header, stored blocks and a big-endian Adler-32, once the destination has room for
 * compressBound. uncompress2 hands the whole stream to the page's JavaScript. No state is kept
 * between calls, and the CRC table is built at compile time.
 */
#include <array>
#include <cstdint>
#include <cstring>

#include "zlib.h"

// The browser's inflater, in web_machine.js: the unpacked length, or -1.
extern "C" int zorbik_inflate(const Bytef* source, int sourceLen, Bytef* dest, int destLen);

namespace {

constexpr uLong kStoredBlock = 65535;

// zlib's check of the unpacked bytes.
uint32_t Adler32(const Bytef* data, uLong len) {
  uint32_t a = 1, b = 0;
  for (uLong i = 0; i < len; ++i) {
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

constexpr std::array<uint32_t, 256> CrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = CrcTable();

}  // namespace

extern "C" {

uLong compressBound(uLong sourceLen) {
  // Two header bytes, five per block, four of check. A nonzero multiple of 65535 counts one block
  // more than is written: 65535 bytes give 65551, and 65546 are used.
  return 2 + (sourceLen / kStoredBlock + 1) * 5 + sourceLen + 4;
}

int compress2(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen, int) {
  if (*destLen < compressBound(sourceLen)) return Z_BUF_ERROR;
  Bytef* out = dest;
  *out++ = 0x78;  // deflate, 32 KiB window
  *out++ = 0x01;  // no dictionary, fastest: the header's check bits make 0x7801 a multiple of 31
  uLong at = 0;
  // Runs once even for an empty source, since the stream needs a final block: 11 bytes in all.
  do {
    const uLong n = sourceLen - at < kStoredBlock ? sourceLen - at : kStoredBlock;
    *out++ = at + n == sourceLen ? 1 : 0;  // the last block, stored
    *out++ = static_cast<Bytef>(n & 0xFF);
    *out++ = static_cast<Bytef>(n >> 8);
    *out++ = static_cast<Bytef>(~n & 0xFF);
    *out++ = static_cast<Bytef>((~n >> 8) & 0xFF);
    if (n > 0) std::memcpy(out, source + at, n);
    out += n;
    at += n;
  } while (at < sourceLen);
  const uint32_t check = Adler32(source, sourceLen);
  for (int shift = 24; shift >= 0; shift -= 8) *out++ = static_cast<Bytef>(check >> shift);
  *destLen = static_cast<uLongf>(out - dest);
  return Z_OK;
}

int uncompress2(Bytef* dest, uLongf* destLen, const Bytef* source, uLong* sourceLen) {
  const int n =
      zorbik_inflate(source, static_cast<int>(*sourceLen), dest, static_cast<int>(*destLen));
  // A failure leaves *destLen as it was.
  if (n < 0) return Z_DATA_ERROR;
  *destLen = static_cast<uLongf>(n);
  return Z_OK;
}

uLong crc32(uLong crc, const Bytef* buf, uInt len) {
  // Inverting here and on return lets a result be passed back as crc to continue with the next
  // piece, starting from 0.
  uint32_t c = static_cast<uint32_t>(crc) ^ 0xFFFFFFFFu;
  for (uInt i = 0; i < len; ++i) c = kCrcTable[(c ^ buf[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

}  // extern "C"
