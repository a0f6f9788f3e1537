#pragma once
// Checks of an SVG picture with the tools a user has: xmllint for well-formed XML and
// rsvg-convert (librsvg, as browsers' and desktops' viewers) for rendering.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "RunCli.h"

namespace bftest {

inline int RunTool(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

inline bool WellFormedXml(const std::filesystem::path& svg) {
  return RunTool("xmllint --noout " + Q(svg)) == 0;
}

struct PngInfo {
  bool ok = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uintmax_t bytes = 0;
};

// Width and height from the PNG header, and the file's size.
inline PngInfo ReadPngInfo(const std::filesystem::path& png) {
  PngInfo info;
  const std::string data = ReadFile(png);
  if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return info;
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(data[at + k]);
    return v;
  };
  info.ok = data.compare(12, 4, "IHDR") == 0;
  info.width = be32(16);
  info.height = be32(20);
  info.bytes = data.size();
  return info;
}

// Renders `svg` to a PNG beside it. The picture counts as not blank when it is larger than a
// plain white picture of the same pixel size rendered the same way, by more than `margin`
// bytes: drawn lines and text cost far more than an even white surface compresses to.
inline bool RendersNotBlank(const std::filesystem::path& svg, std::string* why,
                            std::uintmax_t margin = 2000) {
  const auto png = std::filesystem::path(svg).replace_extension(".png");
  if (RunTool("rsvg-convert " + Q(svg) + " -o " + Q(png)) != 0) {
    *why = "rsvg-convert failed";
    return false;
  }
  const PngInfo drawn = ReadPngInfo(png);
  if (!drawn.ok || drawn.width == 0 || drawn.height == 0) {
    *why = "no PNG picture";
    return false;
  }
  const auto blankSvg = std::filesystem::path(svg).replace_extension(".blank.svg");
  WriteFile(blankSvg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                          std::to_string(drawn.width) + "\" height=\"" +
                          std::to_string(drawn.height) +
                          "\"><rect width=\"100%\" height=\"100%\" "
                          "fill=\"#ffffff\"/></svg>");
  const auto blankPng = std::filesystem::path(svg).replace_extension(".blank.png");
  if (RunTool("rsvg-convert " + Q(blankSvg) + " -o " + Q(blankPng)) != 0) {
    *why = "rsvg-convert failed on the blank picture";
    return false;
  }
  const PngInfo blank = ReadPngInfo(blankPng);
  if (drawn.bytes <= blank.bytes + margin) {
    *why = "PNG of " + std::to_string(drawn.bytes) + " bytes, a blank one has " +
           std::to_string(blank.bytes);
    return false;
  }
  return true;
}

}  // namespace bftest
