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

TEST_F(OutputTest, KeepsOrderAcrossManyBufferFulls) {
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    write_text("x ");
    write_g(i + 0.5);
    write_blanks(3);
    char* line = output_room(MAX_NUMBER_TEXT);
    output_advance(format_left4(line, i));
    write_text("\n");
    expected += "x " + std::to_string(i) + ".5   " + std::to_string(i);
    expected.append(std::to_string(i).size() < 4 ? 4 - std::to_string(i).size() : 0, ' ');
    expected += "\n";
  }
  std::string huge(OUTPUT_BUFFER_SIZE + 1000,
                   'z');  // larger than a buffer: written straight through
  write_text(huge);
  expected += huge;
  std::string text = written();
  EXPECT_EQ(text.size(), 1778890u + OUTPUT_BUFFER_SIZE + 1000);
  EXPECT_EQ(text.substr(0, 26), "x 0.5   0   \nx 1.5   1   \n");
  EXPECT_EQ(text.substr(1778854, 50), "x 99998.5   99998\nx 99999.5   99999\nzzzzzzzzzzzzzz");
  EXPECT_EQ(text, expected);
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
    char* room = output_room(16);
    std::memcpy(room, "in place\n", 9);
    output_advance(room + 9);
    // Indented lines in place, one of them indented by more than a whole buffer.
    int blanks = i == 150000 ? static_cast<int>(OUTPUT_BUFFER_SIZE) + 3 : i % 5;
    char* line = indented_room(blanks, 16);
    std::memcpy(line, "indented\n", 9);
    output_advance(line + 9);
    char number[32];
    std::snprintf(number, sizeof number, "%g", i * 0.25);
    expected += "n " + std::string(number) + std::string(static_cast<size_t>(i % 7), ' ') +
                "|\nin place\n" + std::string(static_cast<size_t>(blanks), ' ') + "indented\n";
    if (i == 100000) {
      std::string huge(3 * OUTPUT_BUFFER_SIZE, 'h');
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

TEST_F(OutputTest, RecentNumberTextsAreThoseOfPrintf) {
  // A pool larger than the table, drawn at random: texts are found again, slots taken over, and
  // texts of every length handed in from outside.
  std::mt19937_64 random(7);
  std::vector<double> pool;
  for (int i = 0; i < 1500; ++i) {
    pool.push_back(
        std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 60)));
    pool.push_back(-pool.back());
  }
  pool.push_back(0.0);
  pool.push_back(-0.0);
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    double value = pool[random() % pool.size()];
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    if (i % 3 == 0) remember_g_text(value, text);  // as the driver does with a profile's token
    if (i % 2) {
      write_g(value);
    } else {
      write_text(g_text(value).view());
    }
    write_text(" ");
    expected += text;
    expected += " ";
  }
  EXPECT_EQ(written(), expected);
}
