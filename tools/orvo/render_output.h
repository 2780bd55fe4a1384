// Writing a figure of inks to an .svg or .png file, chosen by the extension.
#ifndef ORVO_TOOLS_ORVO_RENDER_OUTPUT_H
#define ORVO_TOOLS_ORVO_RENDER_OUTPUT_H

#include <fstream>
#include <string>

#include "render/figure.h"

namespace orvo::cli {

inline bool HasRenderExtension(const std::string& path) {
  auto ends = [&](const char* ext) {
    const std::string e = ext;
    return path.size() > e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
  };
  return ends(".svg") || ends(".png") || ends(".SVG") || ends(".PNG");
}

// Writes the figure; false when the file cannot be written.
inline bool WriteFigure(const tools::Figure& figure, const std::string& path) {
  const bool png = path.size() >= 4 && (path.compare(path.size() - 4, 4, ".png") == 0 ||
                                        path.compare(path.size() - 4, 4, ".PNG") == 0);
  const std::string bytes = png ? tools::ToPng(figure) : tools::ToSvg(figure);
  if (bytes.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace orvo::cli

#endif  // ORVO_TOOLS_ORVO_RENDER_OUTPUT_H
