#pragma once

#include <string>

#include "mesh/revolve.h"

// 3MF: a ZIP package holding the core model (unit millimeter, one object with every shell of the
// piece), streamed through minizip so that only a batch of the mesh is held at a time.

// Whether this build writes 3MF: it needs minizip.
bool three_mf_built();

// A ZIP writer seeks back to finish each entry: a pipe, a terminal or a file opened for appending
// cannot take one.
bool descriptor_seeks(int fd);

// Whether the output named can take a 3MF: anything that is not yet there or is a regular file,
// and a device that seeks; never a FIFO or a socket.
bool path_seeks(const std::string& path);

// Readers refuse coordinates beyond a billion millimetres (the 3MF Consortium's own library).
constexpr double THREE_MF_LARGEST = 1e9;

// Writes the package to fd (or, when text is set, to *text); false when a write failed, with
// errno saying why.
bool write_3mf(const MeshPlan& plan, int fd, std::string* text);
