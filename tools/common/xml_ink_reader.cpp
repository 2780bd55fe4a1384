// XML character collections, as handwriting-collection tools write them:
//   <character-collection>
//     <set name="永">
//       <character>
//         <utf8>永</utf8>
//         <strokes>
//           <stroke><point x="12" y="30" timestamp="0"/>...</stroke>
//           ...
//         </strokes>
//       </character>
//     </set>
//   </character-collection>
// or a lone <character> document. Every <character> is one ink, labelled by
// its <utf8> text or else by the name of its <set>, and reported at the line
// of its start tag. Points' other attributes (timestamp, pressure, ...) are
// ignored. Parsed with expat, which refuses entity expansion bombs and
// loads no external entity.
#include <expat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/ink_readers.h"

namespace orvo::tools::readers {
namespace {

// A label longer than this is wrong anyway; only its start is kept to quote.
constexpr size_t kMaxLabelBytes = 64;

struct XmlState {
  const Output* out = nullptr;
  XML_Parser parser = nullptr;
  bool anyCharacter = false;
  bool inCharacter = false;
  int line = 0;
  std::string setName;
  bool inLabel = false;
  bool hasLabel = false;
  std::string label;
  size_t labelBytes = 0;
  Ink ink;
  Stroke stroke;
  size_t entries = 0;
  std::string problem;  // the first problem of the current character

  void Fail(std::string what) {
    if (problem.empty()) problem = std::move(what);
  }
};

const char* Attribute(const XML_Char** attributes, const char* name) {
  for (size_t i = 0; attributes[i] != nullptr; i += 2)
    if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
  return nullptr;
}

void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  XmlState& s = *static_cast<XmlState*>(data);
  if (std::strcmp(name, "set") == 0) {
    const char* setName = Attribute(attributes, "name");
    s.setName = setName != nullptr ? setName : "";
  } else if (std::strcmp(name, "character") == 0) {
    s.anyCharacter = s.inCharacter = true;
    s.line = static_cast<int>(XML_GetCurrentLineNumber(s.parser));
    s.hasLabel = false;
    s.label.clear();
    s.labelBytes = 0;
    s.ink = Ink{};
    s.stroke.clear();
    s.entries = 1;
    s.problem.clear();
  } else if (!s.inCharacter) {
    return;
  } else if (std::strcmp(name, "utf8") == 0) {
    s.inLabel = s.hasLabel = true;
    s.label.clear();
    s.labelBytes = 0;
  } else if (std::strcmp(name, "stroke") == 0) {
    s.stroke.clear();
  } else if (std::strcmp(name, "point") == 0) {
    const size_t strokeIndex = s.ink.strokes.size(), pointIndex = s.stroke.size();
    long long xy[2] = {0, 0};
    const char* names[2] = {"x", "y"};
    for (int k = 0; k < 2; ++k) {
      const char* text = Attribute(attributes, names[k]);
      if (text == nullptr) {
        s.Fail(PointName(strokeIndex, pointIndex) + " has no " + names[k] + " attribute");
        return;
      }
      errno = 0;
      char* end = nullptr;
      xy[k] = std::strtoll(text, &end, 10);
      if (*text == '\0' || *end != '\0' || errno == ERANGE) {
        s.Fail(PointName(strokeIndex, pointIndex) + ": coordinate " + Excerpt(text) +
               " is not an integer");
        return;
      }
      try {
        CheckCoordinate(xy[k], strokeIndex, pointIndex);
      } catch (const RecordError& e) {
        s.Fail(e.problem);
        return;
      }
    }
    // Count as the ink words will: a stroke's first point brings its pen-up.
    s.entries += s.stroke.empty() ? 2 : 1;
    if (s.entries > static_cast<size_t>(kMaxInkEntries)) {
      s.Fail("ink has more than " + std::to_string(kMaxInkEntries) + " entries");
      return;
    }
    s.stroke.push_back({static_cast<int>(xy[0]), static_cast<int>(xy[1])});
  }
}

void OnEnd(void* data, const XML_Char* name) {
  XmlState& s = *static_cast<XmlState*>(data);
  if (std::strcmp(name, "set") == 0) {
    s.setName.clear();
  } else if (!s.inCharacter) {
    return;
  } else if (std::strcmp(name, "utf8") == 0) {
    s.inLabel = false;
  } else if (std::strcmp(name, "stroke") == 0) {
    AddStroke(s.ink, std::move(s.stroke));
    s.stroke.clear();
  } else if (std::strcmp(name, "character") == 0) {
    s.inCharacter = false;
    s.ink.label = s.hasLabel ? s.label : s.setName;
    try {
      if (s.problem.empty() && s.hasLabel && s.labelBytes > s.label.size())
        throw RecordError{"label " + Excerpt(s.label + "...", kMaxLabelBytes) + " (" +
                          std::to_string(s.labelBytes) + " bytes) is not one character"};
      if (s.problem.empty()) {
        CheckLabel(s.ink.label);
        CheckInk(s.ink);
      }
    } catch (const RecordError& e) {
      s.Fail(e.problem);
    }
    if (s.problem.empty())
      s.out->Keep(std::move(s.ink), s.line);
    else
      s.out->Refuse(s.line, s.problem);
  }
}

void OnText(void* data, const XML_Char* text, int length) {
  XmlState& s = *static_cast<XmlState*>(data);
  if (!s.inLabel || length <= 0) return;
  s.labelBytes += static_cast<size_t>(length);
  const size_t room = kMaxLabelBytes - std::min(kMaxLabelBytes, s.label.size());
  s.label.append(text, std::min(room, static_cast<size_t>(length)));
}

}  // namespace

void ReadXmlInks(std::string_view bytes, const Output& out) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (parser == nullptr) {
    out.Refuse(0, "out of memory for the XML parser");
    return;
  }
  XmlState state;
  state.out = &out;
  state.parser = parser;
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  // Fed in pieces: expat takes an int length.
  constexpr size_t kPiece = 1 << 20;
  bool ok = true;
  size_t pos = 0;
  do {
    const size_t n = std::min(kPiece, bytes.size() - pos);
    const bool last = pos + n == bytes.size();
    ok = XML_Parse(parser, bytes.data() + pos, static_cast<int>(n), last) == XML_STATUS_OK;
    pos += n;
  } while (ok && pos < bytes.size());
  if (!ok) {
    out.Refuse(static_cast<int>(XML_GetCurrentLineNumber(parser)),
               std::string("not well-formed XML: ") + XML_ErrorString(XML_GetErrorCode(parser)) +
                   " (column " + std::to_string(XML_GetCurrentColumnNumber(parser) + 1) +
                   "); the rest of the file is skipped");
  } else if (!state.anyCharacter) {
    out.Refuse(0, "no <character> element");
  }
  XML_ParserFree(parser);
}

}  // namespace orvo::tools::readers
