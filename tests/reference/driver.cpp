// Line-driven driver over the static library, for the side-by-side check
// with the Python reference (compare.py). Reads one command per line on
// standard input and answers on standard output:
//   load <model path>                 -> ok <result of the model load>
//   unload                            -> ok 1
//   rec <mask> <n> <x y> * n          -> codes/norm/coarse/fine/seg lines, then end
//   ainit <fine> <coarse> <ink>       -> ok <result>
//   teach <code> <n> <x y> * n        -> ok <result>
//   del <index>                       -> ok
//   count                             -> ok <number of stored samples>
//   get <index>                       -> ok <code> <words...>
//   aexit                             -> ok <result>
//   elastic <record hex> <record hex> -> ok <ElasticDistance(prototype, sample)>
//   segs <n> <x y> * n                -> ok <record hex of a grid ink's segments>
// Inks are given as n (x, y) entries, markers included.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/ink_preparation.h"
#include "core/model_image.h"
#include "core/recognition.h"
#include "fine/elastic.h"
#include "fine/segment_record.h"
#include "orvo.h"

namespace {

std::vector<OrvoInkPoint> ReadInk(std::istringstream& in) {
  int n = 0;
  in >> n;
  std::vector<OrvoInkPoint> ink(n);
  for (int k = 0; k < n; ++k) {
    int x = 0, y = 0;
    in >> x >> y;
    ink[k].x = static_cast<int16_t>(x);
    ink[k].y = static_cast<int16_t>(y);
  }
  return ink;
}

void Recognize(uint32_t mask, const std::vector<OrvoInkPoint>& ink) {
  uint16_t codes[11] = {0xBEEF};
  int count = OrvoCharacterRecognize(ink.data(), codes, static_cast<int>(mask));
  std::printf("codes %d", count);
  for (int k = 0; k < count; ++k) std::printf(" %d", codes[k]);
  std::printf("\n");
  orvo::InkPoint* working = nullptr;
  if (orvo::ModelLoaded() && orvo::PrepareInk(ink.data(), &working)) {
    int n = 0;
    std::printf("norm");
    while (true) {
      std::printf(" %d %d", working[n].x, working[n].y);
      if (working[n].x == -1 && working[n].y == -1) break;
      ++n;
    }
    std::printf("\n");
    std::vector<orvo::InkPoint> copy(working, working + n + 1);
    orvo::Ranking ranking;
    orvo::CharCode fused[11];
    int32_t scores[10];
    orvo::RecognizeWithModel(ink.data(), mask, &ranking, fused, scores);
    std::printf("coarse");
    for (int k = 0; k < ranking.coarseCount; ++k)
      std::printf(" %d %d", ranking.coarseClasses[k], ranking.coarseDistances[k]);
    std::printf("\n");
    std::printf("fine");
    for (int k = 0; k < ranking.fineCount; ++k)
      std::printf(" %d %d", ranking.fineClasses[k], ranking.fineDistances[k]);
    std::printf("\n");
    orvo::SegmentSet set;
    orvo::BuildSegmentSet(&set, 0, copy.data());
    std::vector<uint8_t> record(3 + 3 * 75);
    int32_t end = orvo::PackSegmentRecord(record.data(), &set, 0);
    std::printf("seg ");
    for (int32_t k = 0; k < end; ++k) std::printf("%02x", record[k]);
    std::printf("\n");
    orvo::Release(working);
  }
  std::printf("end\n");
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "load") {
      std::string path;
      in >> path;
      std::printf("ok %d\n", OrvoInitCharacterRecognition(path.c_str(), kModelFile));
    } else if (cmd == "unload") {
      std::printf("ok %d\n", OrvoExitCharacterRecognition());
    } else if (cmd == "rec") {
      uint32_t mask = 0;
      in >> mask;
      Recognize(mask, ReadInk(in));
    } else if (cmd == "ainit") {
      std::string f, c, i;
      in >> f >> c >> i;
      std::printf("ok %d\n", OrvoInitAdaptation(f.c_str(), c.c_str(), i.c_str()));
    } else if (cmd == "teach") {
      int code = 0;
      in >> code;
      std::vector<OrvoInkPoint> ink = ReadInk(in);
      std::printf("ok %d\n", OrvoCharacterAdaptation(code, ink.data()));
    } else if (cmd == "del") {
      int k = 0;
      in >> k;
      OrvoDeleteAdaptationCharacter(k);
      std::printf("ok\n");
    } else if (cmd == "count") {
      std::printf("ok %d\n", OrvoGetAdaptationCharacterNumber());
    } else if (cmd == "get") {
      int k = 0;
      in >> k;
      int w = OrvoGetAdaptationCharacterBufferLength(k);
      std::vector<int16_t> words(w > 0 ? w : 1);
      int code = OrvoGetAdaptationCharacter(k, words.data());
      std::printf("ok %d", code);
      for (int i = 0; i < w; ++i) std::printf(" %d", words[i]);
      std::printf("\n");
    } else if (cmd == "elastic") {
      std::string a, b;
      in >> a >> b;
      std::vector<uint8_t> ra, rb;
      for (size_t k = 0; k + 1 < a.size(); k += 2) ra.push_back(std::stoi(a.substr(k, 2), nullptr, 16));
      for (size_t k = 0; k + 1 < b.size(); k += 2) rb.push_back(std::stoi(b.substr(k, 2), nullptr, 16));
      orvo::SegmentSet pa, pb;
      orvo::UnpackSegmentRecord(ra.data(), &pa, 0);
      orvo::UnpackSegmentRecord(rb.data(), &pb, 0);
      std::printf("ok %d\n", orvo::ElasticDistance(&pa, &pb));
    } else if (cmd == "segs") {
      std::vector<OrvoInkPoint> ink = ReadInk(in);
      orvo::SegmentSet set;
      orvo::BuildSegmentSet(&set, 0, ink.data());
      std::vector<uint8_t> record(3 + 3 * 75);
      int32_t end = orvo::PackSegmentRecord(record.data(), &set, 0);
      std::printf("ok ");
      for (int32_t k = 0; k < end; ++k) std::printf("%02x", record[k]);
      std::printf("\n");
    } else if (cmd == "aexit") {
      std::printf("ok %d\n", OrvoExitAdaptation());
    } else {
      std::printf("error unknown command\n");
    }
    std::fflush(stdout);
  }
  return 0;
}
