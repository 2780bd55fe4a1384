// The binary forms of ink, both made of little-endian int16 (x, y) entries
// with the pen-up marker (-1, 0) after each stroke and the end marker (-1, -1)
// after each ink:
//   - the library's own ink words: inks one after the other, nothing else;
//   - CASIA online handwriting samples (.pot): each sample starts with a
//     10-byte header, its size in bytes (uint32, header and end marker
//     included), its code (4 bytes: the GB code's lead and trail byte in file
//     order then two bytes not read, or an ASCII character then zeros) and its
//     stroke count (uint16); its entries follow.
#include <cstdint>

#include "common/gbk.h"
#include "common/ink_readers.h"

namespace orvo::tools::readers {
namespace {

// The caller must ensure that offset + 1 is inside bytes. Going through unsigned char stops a byte
// of 0x80 or more from sign-extending over the other half: FF FF gives 0xFFFF, then -1 as int16.
int16_t Int16At(std::string_view bytes, size_t offset) {
  const unsigned char lo = static_cast<unsigned char>(bytes[offset]);
  const unsigned char hi = static_cast<unsigned char>(bytes[offset + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

uint32_t Uint32At(std::string_view bytes, size_t offset) {
  uint32_t v = 0;
  // Runs from the highest byte down, so 1E 00 00 00 gives 30 on a host of either byte order.
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[offset + k]);
  return v;
}

constexpr size_t kPotHeader = 10;
constexpr size_t kEntryBytes = 4;

// The number of pen-up markers among the entries of bytes[begin, end).
size_t PenUps(std::string_view bytes, size_t begin, size_t end) {
  size_t n = 0;
  for (size_t at = begin; at + kEntryBytes <= end; at += kEntryBytes)
    if (Int16At(bytes, at) == -1 && Int16At(bytes, at + 2) == 0) ++n;
  return n;
}

// The label of a sample's 4-byte code field.
std::string PotLabel(std::string_view code) {
  // Reads all four bytes of the field by index, so the caller must pass exactly that slice.
  const unsigned char first = static_cast<unsigned char>(code[0]);
  const unsigned char second = static_cast<unsigned char>(code[1]);
  if (first < 0x80) {  // an ASCII character, the rest zeros
    if (first <= 0x20 || first == 0x7F || second != 0 || code[2] != 0 || code[3] != 0)
      throw RecordError{"code field does not hold a character"};
    return std::string(1, static_cast<char>(first));
  }
  // The first byte goes in the low half, as CodeToUtf8 expects: file bytes B0 A1 become 0xA1B0.
  const std::optional<std::string> text = CodeToUtf8(static_cast<uint16_t>(first | (second << 8)));
  if (!text) throw RecordError{"code " + CodeHex(static_cast<uint16_t>(first | (second << 8))) +
                               " is not a GB character"};
  return *text;
}

// One sample of `size` bytes at the start of `sample`.
Ink ReadPotSample(std::string_view sample) {
  // The view must span exactly one sample of at least 14 bytes, which ReadPotInks checks before
  // the call. Any RecordError thrown here drops this sample only.
  Ink ink;
  ink.label = PotLabel(sample.substr(4, 4));
  // The cast to uint16_t keeps a count above 32767 from turning negative and then into a huge
  // size_t.
  const size_t strokes = static_cast<uint16_t>(Int16At(sample, 8));
  Stroke stroke;
  bool ended = false;
  size_t at = kPotHeader;
  for (; at + kEntryBytes <= sample.size(); at += kEntryBytes) {
    const int x = Int16At(sample, at), y = Int16At(sample, at + 2);
    if (x == -1 && y == -1) {
      ended = true;
      // Steps over the end marker before leaving, so that at can be compared with the sample size
      // below.
      at += kEntryBytes;
      break;
    }
    if (x == -1 && y == 0) {
      // AddStroke would drop an empty stroke silently, so it is refused here, where its number can
      // still be named.
      if (stroke.empty())
        throw RecordError{"stroke " + std::to_string(ink.strokes.size() + 1) + " has no point"};
      AddStroke(ink, std::move(stroke));
      // A moved-from vector has an unspecified content, so it is emptied before the next stroke
      // uses it.
      stroke.clear();
      continue;
    }
    // Both markers are handled by now, so any other negative value, such as the x of (-1, 5), is
    // refused here.
    CheckCoordinate(x, ink.strokes.size(), stroke.size());
    CheckCoordinate(y, ink.strokes.size(), stroke.size());
    stroke.push_back({x, y});
  }
  if (!ended) throw RecordError{"no end marker (-1, -1) within its size"};
  if (at != sample.size())
    throw RecordError{"end marker at byte " + std::to_string(at - kEntryBytes) +
                      " of the sample, before its end at " + std::to_string(sample.size())};
  if (!stroke.empty()) throw RecordError{"last stroke has no pen-up marker (-1, 0)"};
  if (ink.strokes.size() != strokes)
    throw RecordError{"header says " + std::to_string(strokes) + " strokes, the sample has " +
                      std::to_string(ink.strokes.size())};
  // A sample holding just the end marker, with a stroke count of 0, passes the tests above and is
  // refused here as empty.
  CheckInk(ink);
  return ink;
}

}  // namespace

bool LooksLikePot(std::string_view bytes) {
  if (bytes.size() < kPotHeader + kEntryBytes) return false;
  const uint32_t size = Uint32At(bytes, 0);
  // The lower bound is tested first so that the subtraction cannot wrap. Size 30 leaves 20 bytes,
  // five entries; size 31 leaves 21, which is not a whole number of entries.
  if (size < kPotHeader + kEntryBytes || size > bytes.size() || (size - kPotHeader) % kEntryBytes)
    return false;
  if (Int16At(bytes, size - 4) != -1 || Int16At(bytes, size - 2) != -1) return false;
  const size_t strokes = static_cast<uint16_t>(Int16At(bytes, 8));
  // The last entry is left out of the count because it is the end marker. A first sample without
  // strokes is not recognised, though ReadPotInks can still report it when the form is given by
  // name.
  if (strokes == 0 || PenUps(bytes, kPotHeader, size - kEntryBytes) != strokes) return false;
  try {
    // The label is discarded; the call matters only for whether it throws.
    PotLabel(bytes.substr(4, 4));
  } catch (const RecordError&) {
    return false;
  }
  return true;
}

void ReadPotInks(std::string_view bytes, const Output& out) {
  int number = 0;
  size_t offset = 0;
  while (offset < bytes.size()) {
    // Refused samples are counted too, so a number gives the sample's place in the file.
    ++number;
    const std::string where =
        "sample " + std::to_string(number) + " (from byte " + std::to_string(offset) + ")";
    if (bytes.size() - offset < kPotHeader + kEntryBytes) {
      out.Refuse(number, where + ": " + std::to_string(bytes.size() - offset) +
                             " bytes left, too few for a sample");
      return;
    }
    const uint32_t size = Uint32At(bytes, offset);
    // The size is the only way to find the next sample, so a wrong one ends the reading, while bad
    // content inside a fitting size costs one sample.
    if (size < kPotHeader + kEntryBytes || size > bytes.size() - offset ||
        (size - kPotHeader) % kEntryBytes != 0) {
      out.Refuse(number, where + ": size " + std::to_string(size) +
                             " does not fit the file; the rest of it is skipped");
      return;
    }
    try {
      out.Keep(ReadPotSample(bytes.substr(offset, size)), number);
    } catch (const RecordError& e) {
      out.Refuse(number, where + ": " + e.problem);
    }
    // Reached after a refusal as well, so reading resumes at the next header.
    offset += size;
  }
}

void ReadWordInks(std::string_view bytes, const Output& out) {
  const size_t words = bytes.size() / 4;
  auto at = [&](size_t i, size_t half) {
    const unsigned char lo = static_cast<unsigned char>(bytes[4 * i + 2 * half]);
    const unsigned char hi = static_cast<unsigned char>(bytes[4 * i + 2 * half + 1]);
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
  };
  int number = 0;
  size_t i = 0;
  while (i < words) {
    ++number;
    const size_t first = i;
    std::string problem;
    std::vector<OrvoInkPoint> entries;
    bool ended = false;
    for (; i < words; ++i) {
      const OrvoInkPoint p{at(i, 0), at(i, 1)};
      // Stores at most kMaxInkEntries + 1 entries, which bounds the memory while the scan goes on
      // to the end marker. The true length is taken from i - first.
      if (entries.size() <= static_cast<size_t>(kMaxInkEntries)) entries.push_back(p);
      if (p.x == -1 && p.y == -1) {
        ended = true;
        // The end marker is counted in i - first, and the next ink starts just after it.
        ++i;
        break;
      }
      const bool penUp = p.x == -1 && p.y == 0;
      // Only the first bad entry is described. The loop keeps going, because the next ink can be
      // found only past this one's end marker.
      if (!penUp && (p.x < 0 || p.y < 0) && problem.empty())
        problem = "entry (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") at byte " +
                  std::to_string(4 * i) + " is neither a point nor a marker";
    }
    if (!ended && problem.empty()) problem = "does not end with the end marker (-1, -1)";
    if (problem.empty() && i - first > static_cast<size_t>(kMaxInkEntries))
      problem = "has " + std::to_string(i - first) + " entries, more than " +
                std::to_string(kMaxInkEntries);
    Ink ink;
    if (problem.empty()) {
      // FromInkWords drops empty strokes, so an ink such as (-1, 0), (-1, -1) comes back with none
      // and is refused.
      ink = FromInkWords(entries.data(), entries.size());
      if (ink.strokes.empty()) problem = "is an empty record: the ink has no point";
    }
    if (!problem.empty()) {
      out.Refuse(number, "ink " + std::to_string(number) + " (from byte " +
                             std::to_string(4 * first) + ") " + problem);
      continue;
    }
    out.Keep(std::move(ink), number);
  }
  if (bytes.size() % 4 != 0)
    out.Refuse(0, std::to_string(bytes.size() % 4) +
                      " trailing bytes after the last whole ink word");
}

}  // namespace orvo::tools::readers
