/*
 * Turns a gzip-compressed drawing into its plain bytes in place, and lets input without the gzip
 * signature through untouched. The output buffer grows as inflation proceeds, up to a fixed cap,
 * and `bytes` is replaced only once the whole stream has ended properly, so a failure leaves it as
 * it was.
 */
#include "section/gzip.h"

#include <algorithm>

#ifdef LATHE_HAVE_ZLIB
#include <zlib.h>
#endif

bool gunzip_drawing(std::string& bytes, bool& inflated, std::string& error) {
  inflated = false;
  // The casts matter where char is signed: 0x8b would otherwise compare as a negative number.
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0x1f ||
      static_cast<unsigned char>(bytes[1]) != 0x8b)
    return true;
#ifndef LATHE_HAVE_ZLIB
  error = "the drawing is compressed (gzip), and this velorin-mesh was built without zlib";
  return false;
#else
  z_stream z{};
  // 16 + the largest window: a gzip header and trailer, never a bare zlib stream.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    error = "zlib could not start inflating the drawing";
    return false;
  }
  std::string out;
  // One byte past the limit tells a drawing of exactly the limit from a larger one.
  out.resize(std::min(MAX_INFLATED_DRAWING + 1, std::max<size_t>(bytes.size() * 4, 1 << 16)));
  z.next_in = reinterpret_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  size_t written = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    if (written == out.size()) {
      if (out.size() > MAX_INFLATED_DRAWING) break;
      out.resize(std::min(out.size() * 2, MAX_INFLATED_DRAWING + 1));
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data() + written);
    z.avail_out = static_cast<uInt>(out.size() - written);
    status = inflate(&z, Z_NO_FLUSH);
    written = out.size() - z.avail_out;
    // Concatenated gzip members are one file to gzip itself.
    if (status == Z_STREAM_END && z.avail_in > 0) status = inflateReset(&z);
  }
  // Each call has room for output, so Z_BUF_ERROR here means the input ran out.
  std::string reason = z.msg ? z.msg : status == Z_BUF_ERROR ? "it ends early" : "no reason";
  inflateEnd(&z);
  // Tested before the status, which is still Z_OK when the loop breaks at the cap.
  if (written > MAX_INFLATED_DRAWING) {
    error = "the compressed drawing inflates to more than 64 MB, the most a drawing may";
    return false;
  }
  if (status != Z_STREAM_END) {
    error = "the compressed drawing is damaged or cut short (zlib: " + reason + ")";
    return false;
  }
  out.resize(written);
  bytes = std::move(out);
  inflated = true;
  return true;
#endif
}
