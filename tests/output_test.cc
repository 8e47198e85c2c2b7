#include "converter/output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "tests/memory_file.h"
#include "tests/scene_capture.h"

using OutputTest = SceneTest;

namespace {

// More than any buffer of the module holds.
constexpr size_t LARGER_THAN_A_BUFFER = 1 << 20;

void write_in_place(std::string_view text, int blanks = -1) {
  LineBuilder line = blanks < 0 ? begin_line(32) : begin_indented_line(blanks, 32);
  char bytes[32] = {};
  text.copy(bytes, text.size());
  put_bytes(line, bytes, sizeof bytes, text.size());
  end_line(line);
}

}  // namespace

TEST_F(OutputTest, KeepsOrderAcrossManyBufferFulls) {
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    write_text("x ");
    write_g(i + 0.5);
    write_blanks(3);
    char number[MAX_NUMBER_TEXT];
    write_in_place(std::string_view(number, static_cast<size_t>(format_left4(number, i) - number)));
    write_text("\n");
    expected += "x " + std::to_string(i) + ".5   " + std::to_string(i);
    expected.append(std::to_string(i).size() < 4 ? 4 - std::to_string(i).size() : 0, ' ');
    expected += "\n";
  }
  std::string huge(LARGER_THAN_A_BUFFER, 'z');  // written straight through
  write_text(huge);
  expected += huge;
  EXPECT_TRUE(flush_output());
  EXPECT_EQ(written(), expected);
}

namespace {

// Lines of numbers, a text larger than a buffer and lines put together in place: several times
// the whole ring of buffers, so that every buffer is handed to the writer thread and filled again.
std::string write_mixed_text() {
  std::string expected;
  for (int i = 0; i < 200000; ++i) {
    write_text("n ");
    write_g(i * 0.25);
    write_blanks_and_text(i % 7, "|\n");
    write_in_place("in place\n");
    // Indented lines in place, one of them indented by more than a whole buffer.
    int blanks = i == 150000 ? static_cast<int>(LARGER_THAN_A_BUFFER) + 3 : i % 5;
    write_in_place("indented\n", blanks);
    char number[32];
    std::snprintf(number, sizeof number, "%g", i * 0.25);
    expected += "n " + std::string(number) + std::string(static_cast<size_t>(i % 7), ' ') +
                "|\nin place\n" + std::string(static_cast<size_t>(blanks), ' ') + "indented\n";
    if (i == 100000) {
      std::string huge(3 * LARGER_THAN_A_BUFFER, 'h');
      write_text(huge);
      expected += huge;
    }
  }
  return expected;
}

}  // namespace

TEST_F(OutputTest, TheWriterThreadKeepsTheOrderThroughEveryBuffer) {
  int fd = memory_file();
  output_to_descriptor(fd);
  std::string expected = write_mixed_text();
  EXPECT_TRUE(flush_output());
  EXPECT_EQ(contents(fd), expected);
  close(fd);
}

TEST_F(OutputTest, ASlowReaderHoldsTheWriterBackWithoutLosingABuffer) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string received;
  std::thread reader([&] {
    char block[65536];
    ssize_t n;
    int reads = 0;
    while ((n = read(ends[0], block, sizeof block)) > 0) {
      received.append(block, static_cast<size_t>(n));
      if (++reads < 64) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  output_to_descriptor(ends[1]);
  std::string expected = write_mixed_text();
  EXPECT_TRUE(flush_output());
  close(ends[1]);
  reader.join();
  close(ends[0]);
  EXPECT_TRUE(received == expected) << received.size() << " bytes, expected " << expected.size();
}

TEST_F(OutputTest, AFailedWriteIsReportedByFlushAndForgottenByTheNextTarget) {
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  output_to_descriptor(full);
  write_mixed_text();
  EXPECT_FALSE(flush_output());
  close(full);
  int fd = memory_file();
  output_to_descriptor(fd);
  write_text("fine\n");
  EXPECT_TRUE(flush_output());
  EXPECT_EQ(contents(fd), "fine\n");
  close(fd);
}

#ifdef LATHE_CHECKED_OUTPUT
// A line that copies past the room it asked for stops the program before the bytes land in the
// other buffer.
TEST(OutputDeathTest, ALineThatOverrunsItsRoomStops) {
  EXPECT_DEATH(
      {
        LineBuilder line = begin_line(8);
        put_literal(line, "0123456789");
      },
      "ran past the room");
}
#endif
