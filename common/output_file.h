#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// A file named by the user for a program's output, written as cp and a compiler's -o write it:
// through symbolic links; a regular file replaced at the end by a temporary renamed over it (its
// mode and owner kept), so that a failed run leaves it as it was; anything else (a FIFO, a device,
// /dev/stdout, a file with other names, a file in a folder where no temporary can be made)
// written in place.

// Owns the file from open_output on: one that close_output has not closed is closed, and its
// temporary removed, when the OutputFile goes, so that every way out of a run (an exception
// included) leaves no temporary behind.
struct OutputFile {
  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile();

  std::string name;       // as the user gave it
  std::string path;       // the file written: the name with its links followed
  bool exists = false;    // the file is there already
  bool replaced = false;  // written under a temporary renamed over it; else in place
  bool appended = false;  // a file named through an open descriptor (/dev/stdout): added to
  mode_t mode = 0;        // the old file's, kept when it is replaced
  uid_t owner = 0;
  gid_t group = 0;
  int fd = -1;
  int folder_fd = -1;     // the folder of the temporary, while there is one
  std::string temporary;  // its name in that folder
};

enum class OutputCheck { GOOD, IS_INPUT, FAILED };

// Follows `name`'s links and decides how the file is written, before anything is computed: IS_INPUT
// when it is the same file as `input` (a regular file the program reads, or nullptr), FAILED with
// errno when it cannot be written (a folder, no such folder, no permission).
OutputCheck check_output(std::string_view name, const struct stat* input, OutputFile& file);

// Opens the file checked: a temporary beside a file to be replaced, or the file itself when no
// temporary can be made there or it is written in place. From here to close_output, an interrupt,
// hang-up, termination or CPU time limit removes the temporary and then ends the program by that
// signal. False with errno when it cannot be opened.
bool open_output(OutputFile& file);

// Closes the file; a temporary is renamed over the file when `written`, removed otherwise. False
// with errno when the file could not be closed or the temporary renamed.
bool close_output(OutputFile& file, bool written);

// The temporary's name for a file named `base`: "." base ".XXXXXX" with base shortened, at a
// character's start, so that the whole stays within `name_max` bytes.
std::string temporary_pattern(std::string_view base, size_t name_max);
