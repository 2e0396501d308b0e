/*
 * Builds an SVG document as one growing string. SvgWriter starts the root element, keeps the names
 * of unclosed elements on a stack that sets both indentation and closing tags, and hands the text
 * over in finish. Text content and attribute values pass through xmlEscape on the way in.
 * scaledToWidth works afterwards on the finished string and relies on the form of the root tag the
 * constructor writes.
 */
#pragma once
// A small SVG document builder that keeps elements balanced and text escaped,
// so every picture is well-formed XML whatever the labels hold.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "plot/number_text.h"

namespace morsehom {
namespace plot {

using Attrs = std::vector<std::pair<std::string, std::string>>;

// One pass over the input, so the ampersands it inserts are not escaped again. The cast to
// unsigned keeps UTF-8 bytes above 127 from counting as control characters where char is signed.
inline std::string xmlEscape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control characters are not allowed in XML 1.0 at all.
        if (static_cast<unsigned char>(c) < 32 && c != '\n' && c != '\t') out += '?';
        else out += c;
    }
  }
  return out;
}

// The same picture at another width: the outer width and height change, the
// view box (the layout's own units) stays.
inline std::string scaledToWidth(const std::string& doc, double width) {
  const std::size_t svg = doc.find("<svg ");
  const std::size_t w = doc.find(" width=\"", svg), h = doc.find(" height=\"", svg);
  if (svg == std::string::npos || w == std::string::npos || h == std::string::npos) return doc;
  const std::size_t he = doc.find('"', h + 9);
  const double oldW = std::strtod(doc.c_str() + w + 8, nullptr), oldH = std::strtod(doc.c_str() + h + 9, nullptr);
  if (!(oldW > 0)) return doc;
  // Everything from the width attribute to the closing quote of height is replaced, so the two
  // must be adjacent, as the constructor writes them. An 800 by 600 picture at width 400 gets
  // height 600 * 400 / 800 = 300.
  return doc.substr(0, w) + " width=\"" + coordText(width) + "\" height=\"" + coordText(oldH * width / oldW) +
         doc.substr(he);
}

class SvgWriter {
 public:
  SvgWriter(double width, double height, const std::string& title) {
    doc_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    doc_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + coordText(width) +
            "\" height=\"" + coordText(height) + "\" viewBox=\"0 0 " + coordText(width) + " " +
            coordText(height) + "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n";
    open_.push_back("svg");
    leaf("title", {}, title);
    // Drawn first, so the white background lies beneath everything added later.
    empty("rect", {{"x", "0"}, {"y", "0"}, {"width", coordText(width)}, {"height", coordText(height)},
                   {"fill", "white"}});
  }

  void open(const std::string& tag, const Attrs& attrs) {
    indent();
    doc_ += "<" + tag + attributes(attrs) + ">\n";
    open_.push_back(tag);
  }

  void close() {
    if (open_.size() <= 1) return;  // the root closes in finish()
    const std::string tag = open_.back();
    // Popped before indenting, so the closing tag lines up with its opening one.
    open_.pop_back();
    indent();
    doc_ += "</" + tag + ">\n";
  }

  void empty(const std::string& tag, const Attrs& attrs) {
    indent();
    doc_ += "<" + tag + attributes(attrs) + "/>\n";
  }

  // An element holding only text.
  void leaf(const std::string& tag, const Attrs& attrs, const std::string& text) {
    indent();
    doc_ += "<" + tag + attributes(attrs) + ">" + xmlEscape(text) + "</" + tag + ">\n";
  }

  void text(double x, double y, const std::string& s, Attrs attrs = {}) {
    attrs.insert(attrs.begin(), {{"x", coordText(x)}, {"y", coordText(y)}});
    leaf("text", attrs, s);
  }

  void line(double x1, double y1, double x2, double y2, Attrs attrs) {
    attrs.insert(attrs.begin(), {{"x1", coordText(x1)}, {"y1", coordText(y1)}, {"x2", coordText(x2)},
                                 {"y2", coordText(y2)}});
    empty("line", attrs);
  }

  // Closes whatever is still open and moves the text out, so the writer is spent after this call.
  std::string finish() {
    while (open_.size() > 1) close();
    open_.clear();
    doc_ += "</svg>\n";
    return std::move(doc_);
  }

 private:
  // Only values are escaped; names go in as given and must be valid XML names.
  static std::string attributes(const Attrs& attrs) {
    std::string s;
    for (const auto& a : attrs) s += " " + a.first + "=\"" + xmlEscape(a.second) + "\"";
    return s;
  }
  void indent() { doc_.append(2 * open_.size(), ' '); }

  std::string doc_;
  std::vector<std::string> open_;
};

}  // namespace plot
}  // namespace morsehom
