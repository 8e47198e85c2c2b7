// Reads a 3MF with the 3MF Consortium's own library and prints what it found, one "name value"
// line each: objects, unit (1 is millimeter), vertices, triangles, manifold (its own check of an
// oriented, manifold mesh), volume (from its vertices and triangles), warnings.
//
// lib3mf_read FILE

#include <Model/COM/NMR_DLLInterfaces.h>

#include <cstdio>
#include <vector>

using namespace NMR;

namespace {

// Writes to stderr, so stdout carries only the result lines, and returns 1 so that main can pass
// it straight on as the exit status.
int fail(const char* what) {
  std::fprintf(stderr, "lib3mf: %s failed\n", what);
  return 1;
}

// Sums the signed tetrahedra that each triangle spans with the origin, a · (b × c) / 6. Corners
// (1,0,0), (0,1,0), (0,0,1) give b × c = (1,0,0) and a term of 1/6; swapping two corners gives
// -1/6. The sum is the enclosed volume only for a closed mesh, and is negative if its triangles
// face inward. An empty mesh gives 0.
double signed_volume(PLib3MFModelMeshObject* mesh, DWORD vertex_count, DWORD triangle_count) {
  std::vector<MODELMESHVERTEX> vertices(vertex_count);
  std::vector<MODELMESHTRIANGLE> triangles(triangle_count);
  lib3mf_meshobject_getvertices(mesh, vertices.data(), vertex_count, nullptr);
  lib3mf_meshobject_gettriangleindices(mesh, triangles.data(), triangle_count, nullptr);
  double volume = 0;
  for (const MODELMESHTRIANGLE& t : triangles) {
    const float* a = vertices[t.m_nIndices[0]].m_fPosition;
    const float* b = vertices[t.m_nIndices[1]].m_fPosition;
    const float* c = vertices[t.m_nIndices[2]].m_fPosition;
    // Widened before multiplying: the product of two floats' 24-bit mantissas fits a double's 53
    // bits, so only the subtraction rounds.
    double cx = double{b[1]} * c[2] - double{b[2]} * c[1];
    double cy = double{b[2]} * c[0] - double{b[0]} * c[2];
    double cz = double{b[0]} * c[1] - double{b[1]} * c[0];
    volume += (a[0] * cx + a[1] * cy + a[2] * cz) / 6;
  }
  return volume;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: lib3mf_read FILE");
  PLib3MFModel* model = nullptr;
  PLib3MFModelReader* reader = nullptr;
  if (lib3mf_createmodel(&model) != LIB3MF_OK) return fail("createmodel");
  if (lib3mf_model_queryreader(model, "3mf", &reader) != LIB3MF_OK) return fail("queryreader");
  if (lib3mf_reader_readfromfileutf8(reader, argv[1]) != LIB3MF_OK) return fail("reading");
  DWORD warnings = 0;
  lib3mf_reader_getwarningcount(reader, &warnings);
  DWORD unit = 0;
  lib3mf_model_getunit(model, &unit);
  PLib3MFModelResourceIterator* objects = nullptr;
  if (lib3mf_model_getmeshobjects(model, &objects) != LIB3MF_OK) return fail("getmeshobjects");
  int count = 0;
  BOOL more = false;
  // The iterator is advanced before the first object is fetched, so a model with no mesh objects
  // skips the body and reports objects 0.
  while (lib3mf_resourceiterator_movenext(objects, &more) == LIB3MF_OK && more) {
    PLib3MFModelResource* mesh = nullptr;
    lib3mf_resourceiterator_getcurrent(objects, &mesh);
    DWORD vertices = 0, triangles = 0;
    BOOL manifold = false;
    lib3mf_meshobject_getvertexcount(mesh, &vertices);
    lib3mf_meshobject_gettrianglecount(mesh, &triangles);
    lib3mf_meshobject_ismanifoldandoriented(mesh, &manifold);
    // Printed once per mesh object, so two objects give two sets of these lines before the single
    // set of totals. The 17 digits let the volume be read back as the same double.
    std::printf("vertices %lu\ntriangles %lu\nmanifold %d\nvolume %.17g\n",
                static_cast<unsigned long>(vertices), static_cast<unsigned long>(triangles),
                manifold ? 1 : 0, signed_volume(mesh, vertices, triangles));
    // Released only here because signed_volume above still reads from the mesh.
    lib3mf_release(mesh);
    ++count;
  }
  std::printf("objects %d\nunit %lu\nwarnings %lu\n", count, static_cast<unsigned long>(unit),
              static_cast<unsigned long>(warnings));
  lib3mf_release(objects);
  lib3mf_release(reader);
  lib3mf_release(model);
  return 0;
}
