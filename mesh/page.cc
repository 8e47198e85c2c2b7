/*
 * Builds one self-contained HTML document around a mesh: head and styles, a canvas beside a panel
 * of figures, the GLB as base64 text, then the viewer script. write_page drives it, appending
 * these to the sink in document order, so nothing is revisited once written. The title and figures
 * are escaped on the way in, while the script goes in as it is. The GLB is first made whole in
 * memory, but page_holds needs only the plan and can answer before that work.
 */
#include "mesh/page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Laid out beside the piece, or under it on a narrow screen; only the system's own fonts.
constexpr std::string_view STYLE =
    "html,body{margin:0;height:100%}\n"
    "body{display:flex;font:15px/1.4 system-ui,sans-serif;color:#222;background:#e4e4e2}\n"
    "#view{flex:1;position:relative;min-width:0;min-height:12rem}\n"
    "#canvas{display:block;width:100%;height:100%;outline:none}\n"
    "#status{position:absolute;left:0;right:0;top:45%;margin:0;text-align:center}\n"
    "aside{width:17rem;padding:1.2rem;box-sizing:border-box;overflow:auto;background:#f6f6f4;"
    "border-left:1px solid #c8c8c4}\n"
    "h1{font-size:1.15rem;margin:0 0 1rem;overflow-wrap:anywhere}\n"
    "button{font:inherit;padding:.4em 1.1em;border:1px solid #777;border-radius:4px;"
    "background:#fff;color:#222;cursor:pointer}\n"
    "button[aria-pressed=true]{background:#333;color:#fff}\n"
    "table{border-collapse:collapse;margin:1.2rem 0;width:100%}\n"
    "th{text-align:left;font-weight:normal;padding:.3em .5em .3em 0}\n"
    "td{text-align:right;padding:.3em 0 .3em .3em;font-variant-numeric:tabular-nums}\n"
    "td+td{text-align:left}\n"
    ".hint{color:#555;font-size:.85rem}\n"
    "@media (max-width:40rem){body{flex-direction:column}"
    "aside{width:auto;border-left:0;border-top:1px solid #c8c8c4}}\n";

// Written into the page unescaped, so it has to stay free of markup characters.
constexpr std::string_view HINT =
    "Drag to turn, wheel or pinch to zoom, right-drag, shift-drag or two fingers to pan.";

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t BASE64_LINE = 100;  // characters: 75 bytes of the mesh

void put(MeshSink& sink, std::string_view text) { sink_put(sink, text.data(), text.size()); }

// Text and attribute values alike.
std::string escaped(std::string_view text) {
  std::string out;
  // Going byte by byte is enough for UTF-8: the bytes of its multibyte characters are never one of
  // these ASCII ones.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Returns the position after the newline; the caller provides the room, 101 characters for a full
// line of 75 bytes.
char* put_base64_line(char* at, const unsigned char* bytes, size_t size) {
  for (size_t i = 0; i < size; i += 3) {
    // Three bytes form 24 bits, cut into four six-bit indices. Missing bytes count as zero bits
    // and show as '=': a lone last byte 0x4D gives indices 19 and 16, so "TQ==".
    uint32_t group = uint32_t{bytes[i]} << 16;
    if (i + 1 < size) group |= uint32_t{bytes[i + 1]} << 8;
    if (i + 2 < size) group |= bytes[i + 2];
    *at++ = BASE64[group >> 18];
    *at++ = BASE64[(group >> 12) & 63];
    *at++ = i + 1 < size ? BASE64[(group >> 6) & 63] : '=';
    *at++ = i + 2 < size ? BASE64[group & 63] : '=';
  }
  *at++ = '\n';
  return at;
}

void put_base64(MeshSink& sink, std::string_view bytes) {
  // A multiple of 3, so that padding can occur only at the end of the mesh's last line.
  constexpr size_t LINE_BYTES = BASE64_LINE / 4 * 3;
  constexpr size_t LINES = SINK_BUFFER / (BASE64_LINE + 1);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t start = 0; start < bytes.size() && !sink.failed;) {
    // Room for a full batch is asked for at once and encoded in place; a last batch may fill less
    // of it.
    char* room = sink_room(sink, LINES * (BASE64_LINE + 1));
    char* at = room;
    for (size_t line = 0; line < LINES && start < bytes.size(); ++line) {
      size_t size = std::min(LINE_BYTES, bytes.size() - start);
      at = put_base64_line(at, data + start, size);
      start += size;
    }
    // Counts only what was written, not the room asked for.
    sink.used += static_cast<size_t>(at - room);
  }
}

void put_head(MeshSink& sink, const PageText& text) {
  put(sink,
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"velorin-mesh\">\n"
      // Else a browser asks the server for /favicon.ico.
      "<link rel=\"icon\" href=\"data:,\">\n<title>");
  put(sink, escaped(text.title) + " (loading)</title>\n<style>\n");
  put(sink, STYLE);
  put(sink, "</style>\n</head>\n");
}

void put_figures(MeshSink& sink, const std::vector<PageFigure>& figures) {
  if (figures.empty()) return;
  put(sink, "<table id=\"figures\">\n");
  for (const PageFigure& figure : figures) {
    put(sink, "<tr><th scope=\"row\">" + escaped(figure.name) + "</th><td>" +
                  escaped(figure.value) + "</td><td>" + escaped(figure.unit) + "</td></tr>\n");
  }
  put(sink, "</table>\n");
}

void put_body(MeshSink& sink, const PageText& text) {
  // Serves both as a quoted attribute and as the heading's text.
  std::string name = escaped(text.title);
  put(sink, "<body data-piece=\"" + name +
                "\">\n<main id=\"view\"><canvas id=\"canvas\" tabindex=\"0\"></canvas>"
                "<p id=\"status\">Loading the piece&hellip;</p>\n<noscript><p>The piece is shown "
                "with JavaScript, which this browser does not run.</p></noscript></main>\n"
                "<aside>\n<h1>" +
                name +
                "</h1>\n<button id=\"cut\" type=\"button\" aria-pressed=\"false\" disabled>"
                "Cut away</button>\n");
  put_figures(sink, text.figures);
  put(sink, "<p class=\"hint\">" + std::string(HINT) + "</p>\n</aside>\n");
}

}  // namespace

bool page_holds(const MeshPlan& plan) {
  uint64_t bytes = glb_size_bound(plan);
  uint64_t characters = (bytes + 2) / 3 * 4;
  // Adds a newline for each full line and one for a short last line: 76 bytes make 104 characters,
  // then 106.
  return characters + characters / BASE64_LINE + 1 <= PAGE_MESH_LARGEST;
}

std::string figure_value(double value) {
  // Zero must not reach log10; an infinity or NaN gives an empty string.
  if (value == 0 || !std::isfinite(value)) return value == 0 ? "0" : "";
  int digits = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  char text[64];
  // The leading digit's power of ten sets the decimals: 12.345 has power 1 and gets two, 0.0125
  // has -2 and gets five. Whole digits are never dropped.
  std::snprintf(text, sizeof text, "%.*f", std::clamp(3 - digits, 0, 20), value);
  std::string out = text;
  // Without a point the zeros count: "1200" must not become "12", while "5.000" becomes "5." and
  // then "5".
  if (out.find('.') != std::string::npos) {
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.') out.pop_back();
  }
  return out;
}

void write_page(const MeshPlan& plan, bool smooth, MeshSink& sink, const MeshColor& color,
                const PageText& text, std::string_view script) {
  std::string glb;
  glb.reserve(glb_size_bound(plan));
  MeshSink glb_sink = sink_to_string(&glb);
  write_glb(plan, smooth, glb_sink, color);
  // write_glb leaves its last bytes in the sink's buffer; unflushed, they would be missing from
  // the base64.
  flush_sink(glb_sink);
  put_head(sink, text);
  put_body(sink, text);
  // Browsers don't run a script element of this type but keep its text as data, and standing first
  // it is already parsed when the viewer script runs.
  put(sink, "<script type=\"model/gltf-binary\" id=\"mesh\">\n");
  put_base64(sink, glb);
  // Swapping with an empty string releases the GLB's memory, where clear() would usually keep it.
  std::string().swap(glb);
  put(sink, "</script>\n<script>\n");
  // Not escaped, since HTML does not decode character references inside a script element.
  put(sink, script);
  put(sink, "\n</script>\n</body>\n</html>\n");
}
