/*
 * Writes a mesh as a 3MF package, a ZIP of three XML entries, to a descriptor or into a string.
 * minizip does the packing and calls back into a ZipTarget for its output, while the model's text
 * is made and handed over in batches. A failed write is only noted in the target; put looks there
 * after each piece, and write_3mf turns it into errno at the end. Two further functions tell
 * beforehand whether an output can seek, and without minizip the writer just fails.
 */
#include "mesh/three_mf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// minizip goes back to an entry's header to fill in its sizes and checksum, so the output must
// seek. lseek fails on a pipe, and a terminal is ruled out by name. With O_APPEND each write lands
// at the end wherever the offset stands, so such a descriptor does not count as seeking.
bool descriptor_seeks(int fd) {
  if (::isatty(fd) || ::lseek(fd, 0, SEEK_CUR) < 0) return false;
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_APPEND) == 0;
}

bool path_seeks(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))
    return true;
  // A FIFO or a socket is answered without opening it, since opening a FIFO can disturb or wait
  // for its other end.
  if (!S_ISCHR(status.st_mode) && !S_ISBLK(status.st_mode)) return false;
  // Only a device gets here. O_NONBLOCK keeps the open from waiting on it, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return true;  // the write reports why it cannot open it
  bool seeks = descriptor_seeks(fd);
  ::close(fd);
  return seeks;
}

#ifndef LATHE_HAVE_MINIZIP

bool three_mf_built() { return false; }

bool write_3mf(const MeshPlan&, int, std::string*) {
  // Tells a build without the writer from a write that failed.
  errno = ENOSYS;
  return false;
}

#else

#include <minizip/zip.h>

#include <cstring>
#include <utility>
#include <vector>

#include "common/io.h"
#include "common/shortest.h"

namespace {

// Vertices or triangles turned into text at a time: at about 100 bytes a line, some 100 KB,
// however large the mesh.
constexpr size_t BATCH = 1024;

// Where minizip's bytes go: a descriptor, or a string standing in for a file.
struct ZipTarget {
  // Used only while `text` is null; the descriptor keeps its own offset, so `position` does not
  // follow it.
  int fd = -1;
  std::string* text = nullptr;
  uint64_t position = 0;  // in text
  int error = 0;          // the first failed write's errno
};

// The opaque pointer is the ZipTarget itself; returned as the stream, it comes back to each
// callback below.
voidpf open_target(voidpf opaque, const void*, int) { return opaque; }

// The package is created from nothing, so there is nothing to read back.
uLong read_target(voidpf, voidpf, void*, uLong) { return 0; }

// A failed write is not reported to minizip, which would leak an entry's header if its opening
// failed: the writer stops at the next batch, and what minizip still writes goes nowhere.
uLong write_target(voidpf, voidpf stream, const void* data, uLong size) {
  ZipTarget& target = *static_cast<ZipTarget*>(stream);
  if (target.error != 0) return size;
  const char* bytes = static_cast<const char*>(data);
  if (target.text) {
    std::string& text = *target.text;
    // Grows only past the end, so that a header can be patched in place: 12 bytes at position 14
    // of a 100-byte text replace bytes 14 to 25 and leave the size at 100.
    if (text.size() < target.position + size) text.resize(target.position + size);
    std::memcpy(text.data() + target.position, bytes, size);
    target.position += size;
    return size;
  }
  // Never leaves 0 after a failure, since 0 means that nothing has failed yet.
  if (!write_all(target.fd, bytes, size)) target.error = errno != 0 ? errno : EIO;
  return size;
}

ZPOS64_T tell_target(voidpf, voidpf stream) {
  ZipTarget& target = *static_cast<ZipTarget*>(stream);
  if (target.text) return target.position;
  off_t at = ::lseek(target.fd, 0, SEEK_CUR);
  return at < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(at);
}

long seek_target(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  ZipTarget& target = *static_cast<ZipTarget*>(stream);
  if (target.text) {
    uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                    : origin == ZLIB_FILEFUNC_SEEK_CUR ? target.position
                                                       : target.text->size();
    // May lie past the end; the next write then fills the gap with zero bytes.
    target.position = base + offset;
    return 0;
  }
  int whence = origin == ZLIB_FILEFUNC_SEEK_SET   ? SEEK_SET
               : origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR
                                                  : SEEK_END;
  if (::lseek(target.fd, static_cast<off_t>(offset), whence) >= 0) return 0;
  // Keeps an earlier error, which is nearer the cause.
  if (target.error == 0) target.error = errno;
  return -1;
}

// The descriptor is the caller's and stays open.
int close_target(voidpf, voidpf) { return 0; }

int target_error(voidpf, voidpf) { return 0; }

constexpr std::string_view CONTENT_TYPES =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"model\" "
    "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/></Types>\n";

// The target has to match the name under which write_model opens its entry.
constexpr std::string_view RELATIONSHIPS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>\n";

// Leaves its elements open for MODEL_MIDDLE and MODEL_END to close, so the three go out in that
// order; the object's id is the one that the build item in MODEL_END names.
constexpr std::string_view MODEL_START =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<model unit=\"millimeter\" xml:lang=\"en-US\" "
    "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n"
    "<metadata name=\"Application\">velorin-mesh</metadata>\n"
    "<resources>\n<object id=\"1\" type=\"model\">\n<mesh>\n<vertices>\n";

constexpr std::string_view MODEL_MIDDLE = "</vertices>\n<triangles>\n";

constexpr std::string_view MODEL_END =
    "</triangles>\n</mesh>\n</object>\n</resources>\n"
    "<build>\n<item objectid=\"1\"/>\n</build>\n</model>\n";

// The shortest text that reads back as the same float, as slicers read a 3MF's numbers.
void put_float(std::string& line, double value) {
  append_shortest(line, static_cast<float>(value));
}

// Owns minizip's writer: one not closed by then (an allocation failed while the model was
// written) is closed when the package goes, freeing its buffers and the deflater's.
struct Package {
  // Null when there is nothing to close: close() clears it first, so the destructor does not close
  // it again. The target still exists while the destructor's body runs, as zipClose writes to it.
  zipFile zip = nullptr;
  ZipTarget target;

  Package() = default;
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;
  ~Package() {
    if (zip != nullptr) zipClose(zip, nullptr);
  }

  // False when the package could not be finished.
  bool close() { return zipClose(std::exchange(zip, nullptr), nullptr) == ZIP_OK; }
};

// minizip's result alone is not enough, because write_target claims success even after a failure.
// As minizip buffers its output, an error may show only at a later put or on closing.
bool put(Package& package, std::string_view text) {
  return zipWriteInFileInZip(package.zip, text.data(), static_cast<unsigned>(text.size())) ==
             ZIP_OK &&
         package.target.error == 0;
}

bool open_entry(Package& package, const char* name, bool large) {
  zip_fileinfo info{};
  info.tmz_date.tm_year = 1980;  // a fixed date: the same mesh gives the same bytes
  // The month stays 0, January.
  info.tmz_date.tm_mday = 1;
  return zipOpenNewFileInZip64(package.zip, name, &info, nullptr, 0, nullptr, 0, nullptr,
                               Z_DEFLATED, 1, large ? 1 : 0) == ZIP_OK;
}

bool write_entry(Package& package, const char* name, std::string_view text) {
  return open_entry(package, name, false) && put(package, text) &&
         zipCloseFileInZip(package.zip) == ZIP_OK;
}

// The triangles name vertices by their place in this list, counted from 0, so the order in which
// the cursor yields them must be kept.
bool write_vertices(const MeshPlan& plan, Package& package) {
  std::vector<Vec3> batch(BATCH);
  MeshCursor cursor;
  std::string text;
  while (size_t made = next_vertices(plan, cursor, batch)) {
    // Keeps the string's memory for the next batch.
    text.clear();
    for (size_t i = 0; i < made; ++i) {
      text += "<vertex x=\"";
      put_float(text, batch[i].x);
      text += "\" y=\"";
      put_float(text, batch[i].y);
      text += "\" z=\"";
      put_float(text, batch[i].z);
      text += "\"/>\n";
    }
    if (!put(package, text)) return false;
  }
  return true;
}

bool write_triangles(const MeshPlan& plan, Package& package) {
  std::vector<MeshFace> batch(BATCH);
  MeshCursor cursor;
  std::string text;
  while (size_t made = next_faces(plan, cursor, batch)) {
    text.clear();
    for (size_t i = 0; i < made; ++i) {
      text += "<triangle v1=\"";
      append_shortest(text, batch[i].index[0]);
      text += "\" v2=\"";
      append_shortest(text, batch[i].index[1]);
      text += "\" v3=\"";
      append_shortest(text, batch[i].index[2]);
      text += "\"/>\n";
    }
    if (!put(package, text)) return false;
  }
  return true;
}

bool write_model(const MeshPlan& plan, Package& package) {
  // A line takes at most about 100 bytes: beyond 4 GiB the entry needs ZIP64's sizes.
  bool large = (plan.vertex_count + plan.triangle_count) * 100 + 4096 > UINT32_MAX;
  // The estimate above turns ZIP64 on from 42,949,632 vertices and triangles together. It has to
  // be settled here, before the entry's header is written. The chain stops at the first failure,
  // and closing the package then also ends an entry left open.
  return open_entry(package, "3D/3dmodel.model", large) && put(package, MODEL_START) &&
         write_vertices(plan, package) && put(package, MODEL_MIDDLE) &&
         write_triangles(plan, package) && put(package, MODEL_END) &&
         zipCloseFileInZip(package.zip) == ZIP_OK;
}

}  // namespace

bool three_mf_built() { return true; }

bool write_3mf(const MeshPlan& plan, int fd, std::string* text) {
  Package package;
  package.target.fd = fd;
  package.target.text = text;
  zlib_filefunc64_def functions{};
  functions.zopen64_file = open_target;
  functions.zread_file = read_target;
  functions.zwrite_file = write_target;
  functions.ztell64_file = tell_target;
  functions.zseek64_file = seek_target;
  functions.zclose_file = close_target;
  functions.zerror_file = target_error;
  // minizip holds this address until the package is closed, which is why Package cannot be copied.
  functions.opaque = &package.target;
  package.zip = zipOpen2_64("3dmodel", APPEND_STATUS_CREATE, nullptr, &functions);
  bool written = package.zip != nullptr &&
                 write_entry(package, "[Content_Types].xml", CONTENT_TYPES) &&
                 write_entry(package, "_rels/.rels", RELATIONSHIPS) && write_model(plan, package);
  // Closed even after a failure, to free minizip's buffers, but a good close does not undo the
  // failure.
  if (package.zip != nullptr && !package.close()) written = false;
  // Closing writes the ZIP's directory, so the target is looked at once more.
  written = written && package.target.error == 0;
  // Set after the close, whose own calls could change errno. EIO stands for a failure inside
  // minizip with no failed write behind it.
  if (!written) errno = package.target.error != 0 ? package.target.error : EIO;
  return written;
}

#endif
