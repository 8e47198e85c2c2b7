#pragma once

#include <gtest/gtest.h>

#include <string>

#include "converter/indent.h"
#include "converter/output.h"

// Captures the scene text in memory and starts every case from a fresh indentation state.
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    output_to_string(&text_);
    reset_indent();
  }
  void TearDown() override { output_to_stdout(); }

  std::string written() {
    flush_output();
    std::string result = text_;
    text_.clear();
    return result;
  }

 private:
  std::string text_;
};
