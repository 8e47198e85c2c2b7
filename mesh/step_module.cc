// The STEP module: OpenCASCADE's B-rep of the section revolved, checked and written. Built as a
// module of its own that velorin-mesh loads only for STEP.
#include "mesh/step_module.h"

#include <APIHeaderSection_MakeHeader.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Precision.hxx>
#include <STEPControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <XSControl_WorkSession.hxx>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gp_Ax1.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>
#include <new>
#include <numbers>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Loop {
  size_t start = 0;
  size_t size = 0;
  double area = 0;  // signed: outer loops positive
};

void set_detail(StepSolid& solid, int status, const std::string& text) {
  solid.status = status;
  std::snprintf(solid.detail, sizeof solid.detail, "%s", text.c_str());
}

// The section's plane, x up the Z axis and the radius along +X, so that a counterclockwise loop
// of the section runs counterclockwise about the plane's normal (+Y).
gp_Pln section_plane() { return gp_Pln(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0), gp_Dir(0, 0, 1))); }

gp_Pnt placed(const StepSection& s, size_t i) { return gp_Pnt(s.y[i], 0, s.x[i]); }

std::vector<Loop> loops_of(const StepSection& s) {
  std::vector<Loop> loops;
  size_t start = 0;
  for (size_t k = 0; k < s.loop_count; ++k) {
    Loop loop{start, s.sizes[k], 0};
    for (size_t i = 0; i < loop.size; ++i) {
      size_t a = start + i, b = start + (i + 1) % loop.size;
      loop.area += (s.x[a] * s.y[b] - s.x[b] * s.y[a]) / 2;
    }
    loops.push_back(loop);
    start += loop.size;
  }
  return loops;
}

// Crossing count along +x from (px, py).
bool encloses(const StepSection& s, const Loop& loop, double px, double py) {
  bool inside = false;
  for (size_t i = 0; i < loop.size; ++i) {
    size_t a = loop.start + i, b = loop.start + (i + 1) % loop.size;
    if ((s.y[a] > py) == (s.y[b] > py)) continue;
    double cross_x = s.x[a] + (py - s.y[a]) * (s.x[b] - s.x[a]) / (s.y[b] - s.y[a]);
    if (cross_x > px) inside = !inside;
  }
  return inside;
}

// Each hole belongs to the smallest outer loop around it; none touches another, so one point of
// the hole tells.
std::vector<size_t> owners_of(const StepSection& s, const std::vector<Loop>& loops) {
  std::vector<size_t> owner(loops.size(), SIZE_MAX);
  for (size_t h = 0; h < loops.size(); ++h) {
    if (loops[h].area > 0) continue;
    double px = s.x[loops[h].start], py = s.y[loops[h].start];
    for (size_t o = 0; o < loops.size(); ++o) {
      if (loops[o].area <= 0 || !encloses(s, loops[o], px, py)) continue;
      if (owner[h] == SIZE_MAX || loops[o].area < loops[owner[h]].area) owner[h] = o;
    }
  }
  return owner;
}

TopoDS_Wire wire_of(const StepSection& s, const Loop& loop) {
  BRepBuilderAPI_MakePolygon polygon;
  for (size_t i = 0; i < loop.size; ++i) polygon.Add(placed(s, loop.start + i));
  polygon.Close();
  return polygon.Wire();
}

// One face a part: an outer loop with its holes.
bool make_faces(const StepSection& s, std::vector<TopoDS_Face>& faces, StepSolid& solid) {
  std::vector<Loop> loops = loops_of(s);
  std::vector<size_t> owner = owners_of(s, loops);
  for (size_t o = 0; o < loops.size(); ++o) {
    if (loops[o].area <= 0) continue;
    BRepBuilderAPI_MakeFace face(section_plane(), wire_of(s, loops[o]));
    for (size_t h = 0; h < loops.size(); ++h) {
      if (owner[h] == o) face.Add(wire_of(s, loops[h]));
    }
    if (!face.IsDone()) {
      solid.place_x = s.x[loops[o].start];
      solid.place_y = s.y[loops[o].start];
      set_detail(solid, STEP_NOT_MADE, "the section's face could not be made");
      return false;
    }
    faces.push_back(face.Face());
  }
  for (size_t h = 0; h < loops.size(); ++h) {
    if (loops[h].area <= 0 && owner[h] == SIZE_MAX) {
      solid.place_x = s.x[loops[h].start];
      solid.place_y = s.y[loops[h].start];
      set_detail(solid, STEP_NOT_MADE, "a hole of the section lies in no loop");
      return false;
    }
  }
  return true;
}

TopoDS_Shape revolved(const StepSection& s, const std::vector<TopoDS_Face>& faces) {
  gp_Ax1 axis(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  BRep_Builder builder;
  TopoDS_Compound pieces;
  builder.MakeCompound(pieces);
  for (const TopoDS_Face& face : faces) {
    BRepPrimAPI_MakeRevol turn =
        s.angle >= 360 ? BRepPrimAPI_MakeRevol(face, axis)
                       : BRepPrimAPI_MakeRevol(face, axis, s.angle * std::numbers::pi / 180);
    turn.Build();
    if (!turn.IsDone()) return TopoDS_Shape();
    for (TopExp_Explorer e(turn.Shape(), TopAbs_SOLID); e.More(); e.Next()) {
      builder.Add(pieces, e.Current());
    }
  }
  return faces.size() == 1 ? TopExp_Explorer(pieces, TopAbs_SOLID).Current() : pieces;
}

void place_point(const gp_Pnt& p, StepSolid& solid) {
  solid.place_x = p.Z();
  solid.place_y = std::hypot(p.X(), p.Y());
}

// The centre of the first faulty sub-shape's box, as a point of the section.
void place_fault(const TopoDS_Shape& shape, const BRepCheck_Analyzer& check, StepSolid& solid) {
  for (TopAbs_ShapeEnum kind : {TopAbs_VERTEX, TopAbs_EDGE, TopAbs_FACE, TopAbs_SHELL}) {
    for (TopExp_Explorer e(shape, kind); e.More(); e.Next()) {
      if (check.IsValid(e.Current())) continue;
      Bnd_Box box;
      BRepBndLib::Add(e.Current(), box);
      double x0, y0, z0, x1, y1, z1;
      box.Get(x0, y0, z0, x1, y1, z1);
      place_point(gp_Pnt((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2), solid);
      return;
    }
  }
}

void count_faces(const TopoDS_Shape& shape, StepSolid& solid) {
  for (TopExp_Explorer e(shape, TopAbs_SOLID); e.More(); e.Next()) ++solid.solids;
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
    GeomAdaptor_Surface surface(BRep_Tool::Surface(TopoDS::Face(e.Current())));
    switch (surface.GetType()) {
      case GeomAbs_Plane:
        ++solid.faces_plane;
        break;
      case GeomAbs_Cylinder:
        ++solid.faces_cylinder;
        break;
      case GeomAbs_Cone:
        ++solid.faces_cone;
        break;
      default:
        ++solid.faces_other;
    }
  }
}

// STEPControl_Writer writes only to a named file; its model is written here to memory instead.
bool step_text(const TopoDS_Shape& shape, StepSolid& solid) {
  STEPControl_Writer writer;
  Interface_Static::SetCVal("write.step.schema", "AP214IS");
  Interface_Static::SetCVal("write.step.unit", "MM");
  Interface_Static::SetCVal("xstep.cascade.unit", "MM");
  Interface_Static::SetCVal("write.step.product.name", "lathe piece");
  // A piece of several parts is one product of several solids, not an assembly of products.
  Interface_Static::SetIVal("write.step.assembly", 0);
  if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone) return false;
  Handle(StepData_StepModel) model = writer.Model();
  Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(writer.WS()->Protocol());
  if (model.IsNull() || protocol.IsNull()) return false;
  APIHeaderSection_MakeHeader header(model);
  header.SetName(new TCollection_HAsciiString("lathe piece"));
  header.SetAuthorValue(1, new TCollection_HAsciiString(""));
  header.SetOriginatingSystem(new TCollection_HAsciiString("velorin-mesh"));
  StepData_StepWriter step(model);
  step.SendModel(protocol);
  std::ostringstream out;
  if (!step.Print(out)) return false;
  std::string text = out.str();
  solid.text = static_cast<char*>(std::malloc(text.size()));
  if (!solid.text) throw std::bad_alloc();
  std::memcpy(solid.text, text.data(), text.size());
  solid.size = text.size();
  return true;
}

// Parts of the piece are solids of their own; two that touch (along a circle, or where a corner
// lies on another part's edge) are no solid that a CAD program can take, though each is valid.
bool parts_touch(const TopoDS_Shape& shape, StepSolid& solid) {
  std::vector<TopoDS_Shape> parts;
  for (TopExp_Explorer e(shape, TopAbs_SOLID); e.More(); e.Next()) parts.push_back(e.Current());
  for (size_t i = 0; i < parts.size(); ++i) {
    for (size_t j = i + 1; j < parts.size(); ++j) {
      BRepExtrema_DistShapeShape distance(parts[i], parts[j]);
      if (!distance.IsDone() || distance.Value() > Precision::Confusion()) continue;
      place_point(distance.PointOnShape1(1), solid);
      set_detail(solid, STEP_TOUCHING, "two parts of the piece touch");
      return true;
    }
  }
  return false;
}

void make_solid(const StepSection& s, StepSolid& solid) {
  std::vector<TopoDS_Face> faces;
  if (!make_faces(s, faces, solid)) return;
  TopoDS_Shape shape = revolved(s, faces);
  if (shape.IsNull()) return set_detail(solid, STEP_NOT_MADE, "the turn could not be made");
  BRepCheck_Analyzer check(shape);
  if (!check.IsValid()) {
    place_fault(shape, check, solid);
    return set_detail(solid, STEP_INVALID, "the kernel's check finds the solid invalid");
  }
  if (parts_touch(shape, solid)) return;
  GProp_GProps props;
  BRepGProp::VolumeProperties(shape, props);
  solid.volume = props.Mass();
  count_faces(shape, solid);
  if (!step_text(shape, solid)) set_detail(solid, STEP_NOT_WRITTEN, "the STEP writer failed");
}

// OpenCASCADE reports to its messenger, whose default printer writes to standard output: the
// STEP text may go there.
void silence_kernel() { Message::DefaultMessenger()->ChangePrinters().Clear(); }

}  // namespace

extern "C" int velorin_step_solid(const StepSection* section, StepSolid* solid) {
  *solid = StepSolid{};
  try {
    silence_kernel();
    make_solid(*section, *solid);
  } catch (const std::bad_alloc&) {
    velorin_step_free(solid);
    set_detail(*solid, STEP_NO_MEMORY, "out of memory");
  } catch (const Standard_Failure& failure) {
    velorin_step_free(solid);
    set_detail(*solid, STEP_NOT_MADE, failure.GetMessageString());
  } catch (...) {
    velorin_step_free(solid);
    set_detail(*solid, STEP_NOT_MADE, "the kernel failed");
  }
  return solid->status;
}

extern "C" void velorin_step_free(StepSolid* solid) {
  std::free(solid->text);
  solid->text = nullptr;
  solid->size = 0;
}
