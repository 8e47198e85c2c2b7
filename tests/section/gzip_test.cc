#include "section/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace {

std::string gzipped(const std::string& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A .svgz inflates to its drawing, two gzip members to both; what is not gzip stays as it is.
TEST(Gzip, InflatesWhatIsGzip) {
  std::string drawing = "<svg xmlns=\"http://www.w3.org/2000/svg\">" + std::string(100000, ' ') +
                        "<rect width=\"5\" height=\"5\"/></svg>";
  struct Case {
    std::string bytes, want;
    bool inflated;
  } cases[] = {
      {gzipped(drawing), drawing, true},
      {gzipped("<svg>") + gzipped("</svg>"), "<svg></svg>", true},
      {drawing, drawing, false},
      {"", "", false},
  };
  for (Case& c : cases) {
    bool inflated = true;
    std::string error;
    EXPECT_TRUE(gunzip_drawing(c.bytes, inflated, error)) << error;
    EXPECT_EQ(inflated, c.inflated);
    EXPECT_EQ(c.bytes, c.want);
  }
}

// A stream cut short or damaged, and one that inflates past the bound (a gzip bomb: 65 MB of
// blanks in about 64 kB), are refused, the bomb after at most the bound's worth of output.
TEST(Gzip, RefusesDamageAndBombs) {
  std::string whole = gzipped(std::string(5000, 'x'));
  std::string damaged = whole;
  damaged[damaged.size() / 2] ^= 0x55;
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {whole.substr(0, whole.size() - 10), "damaged or cut short"},
      {damaged, "damaged or cut short"},
      {gzipped(std::string(MAX_INFLATED_DRAWING + 1000, ' ')), "more than 64 MB"},
  };
  for (Case& c : cases) {
    bool inflated = true;
    std::string error;
    EXPECT_FALSE(gunzip_drawing(c.bytes, inflated, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
