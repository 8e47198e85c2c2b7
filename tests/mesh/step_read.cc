// Reads STEP files back through OpenCASCADE's own reader and prints, a JSON line each, what
// step_test.py checks: solids, the kernel's verdict, closed shells, volume, box, faces by kind and
// the cylinders' radii. The same line as freecad_step.py's, so one table serves both readers.
#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <cstdio>
#include <string>

namespace {

// A shape without shells never enters the loop and counts as closed, so the result means little
// unless the solid count is read with it.
bool shells_closed(const TopoDS_Shape& shape) {
  for (TopExp_Explorer e(shape, TopAbs_SHELL); e.More(); e.Next()) {
    if (!BRep_Tool::IsClosed(e.Current())) return false;
  }
  return true;
}

// Returns bare members without enclosing braces, because report() places them last inside its own
// object.
std::string faces_json(const TopoDS_Shape& shape) {
  int plane = 0, cylinder = 0, cone = 0, other = 0;
  std::string radii;
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
    GeomAdaptor_Surface surface(BRep_Tool::Surface(TopoDS::Face(e.Current())));
    switch (surface.GetType()) {
      case GeomAbs_Plane:
        ++plane;
        break;
      case GeomAbs_Cylinder:
        ++cylinder;
        // The separator goes in only once a radius is present, and std::to_string fixes six
        // decimals: radii 2 and 2.5 give "2.000000, 2.500000".
        radii += (radii.empty() ? "" : ", ") + std::to_string(surface.Cylinder().Radius());
        break;
      case GeomAbs_Cone:
        ++cone;
        break;
      default:
        ++other;
    }
  }
  // Only the four counts go through this fixed buffer; the radii grow with the number of cylinders
  // and are joined on as a string.
  char text[256];
  std::snprintf(text, sizeof text,
                "\"faces\": {\"plane\": %d, \"cylinder\": %d, \"cone\": %d, \"other\": %d}, "
                "\"cylinder_radii\": [",
                plane, cylinder, cone, other);
  return text + radii + "]";
}

int report(const char* path) {
  STEPControl_Reader reader;
  // The order matters: roots are transferred only after a successful read, and a file that yields
  // none counts as unread.
  if (reader.ReadFile(path) != IFSelect_RetDone || reader.TransferRoots() == 0) {
    std::printf("{\"file\": \"%s\", \"read\": false}\n", path);
    return 1;
  }
  TopoDS_Shape shape = reader.OneShape();
  int solids = 0;
  for (TopExp_Explorer e(shape, TopAbs_SOLID); e.More(); e.Next()) ++solids;
  GProp_GProps props;
  BRepGProp::VolumeProperties(shape, props);
  Bnd_Box box;
  // The two false flags keep triangulation and shape tolerances out of the box, so it follows the
  // exact geometry.
  BRepBndLib::AddOptimal(shape, box, false, false);
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  // Seventeen significant digits let a double be read back unchanged.
  std::printf(
      "{\"file\": \"%s\", \"read\": true, \"solids\": %d, \"valid\": %s, \"closed\": %s, "
      "\"volume\": %.17g, \"box\": [%.17g, %.17g, %.17g, %.17g, %.17g, %.17g], %s}\n",
      path, solids, BRepCheck_Analyzer(shape).IsValid() ? "true" : "false",
      shells_closed(shape) ? "true" : "false", props.Mass(), x0, y0, z0, x1, y1, z1,
      faces_json(shape).c_str());
  // Flushing per file keeps this line even if a later file crashes the process.
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Without printers, the kernel's messages cannot mix with the JSON lines on stdout.
  Message::DefaultMessenger()->ChangePrinters().Clear();
  int status = 0;
  // A failed file sets the exit status to 1, yet the remaining files are still reported.
  for (int i = 1; i < argc; ++i) status |= report(argv[i]);
  return status;
}
