// A small PNG writer: 8-bit RGB, no filtering, the image data in stored
// (uncompressed) deflate blocks, with the CRC-32 and Adler-32 checks the
// format asks for. Enough for diagnostic pictures without any dependency.
#ifndef ORVO_TOOLS_RENDER_PNG_H
#define ORVO_TOOLS_RENDER_PNG_H

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::tools {

// CRC-32 (polynomial 0xEDB88320) of `size` bytes, continuing from `crc`.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
// Adler-32 of `size` bytes.
uint32_t Adler32(const uint8_t* data, size_t size);

// The PNG file of a width x height picture, `rgb` holding 3 bytes a pixel,
// row after row from the top.
std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_RENDER_PNG_H
