// Replays the committed vectors of tests/vectors/*.txt through the library:
// small composed models, host inks and teach/delete/close sessions, with the
// normalized ink, both candidate lists, the segment record, the answer (as
// groups of equal fused score, whose order within a group is free) and the
// bytes of the three user files that an independent implementation of the
// recognizer's rules (tests/reference/orvo_ref.py, which also describes the
// file format and how to regenerate the files) computed for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "adapt_support.h"
#include "core/cpu_features.h"
#include "core/fusion.h"
#include "core/recognition.h"

namespace orvo::test {
namespace {

// Cuts this source file's own path at its last "/adapt/", so a/tests/adapt/vectors_test.cpp with
// the name plain gives a/tests/vectors/plain.txt. The vectors are therefore read from the source
// tree, not from the working directory.
std::string VectorPath(const std::string& name) {
  std::string here = __FILE__;
  return here.substr(0, here.rfind("/adapt/")) + "/vectors/" + name + ".txt";
}

// Two digits make one byte: "0aff" gives 10, 255. Empty text gives no bytes, and an odd last digit
// is dropped.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t k = 0; k + 1 < hex.size(); k += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
  }
  return out;
}

// Reads up to the end of the line or the first token that is no number. The stream is in a failed
// state afterwards, so other fields must be taken before this call.
std::vector<int> Numbers(std::istringstream& in) {
  std::vector<int> v;
  int x = 0;
  while (in >> x) v.push_back(x);
  return v;
}

// Pairs the values from index `from` on; a lone last value is dropped. No end entry is added, and
// the library gets the ink without a length, so the line itself must carry the end entry.
Ink InkOf(const std::vector<int>& v, size_t from) {
  Ink ink;
  for (size_t k = from; k + 1 < v.size(); k += 2) {
    ink.push_back({static_cast<int16_t>(v[k]), static_cast<int16_t>(v[k + 1])});
  }
  return ink;
}

// The 32-bit LCG that the reference draws the projection weights from.
void SetLcgProjection(ModelImageBuilder& builder, uint32_t seed, int scale) {
  uint32_t state = seed;
  // With scale 3 the span is 7, the remainders run 0 to 6 and the weights -3 to 3. The state wraps
  // at 32 bits, which the unsigned type guarantees.
  const uint32_t span = static_cast<uint32_t>(2 * scale + 1);
  for (int i = 0; i < kProjectedCount * kFeatureCount; ++i) {
    state = state * 1664525u + 1013904223u;
    const int weight = static_cast<int>((state >> 8) % span) - scale;
    // The draw order is part of the format: all features of projected value 0 first, then those of
    // value 1, and so on.
    builder.SetProjectionWeight(i / kFeatureCount, i % kFeatureCount, static_cast<int16_t>(weight));
  }
}

// "score:code,code" groups, best first; the library's codes must run through
// them in order, in any order within a group, the group cut by the limit of
// ten taken in part.
void ExpectAnswer(const std::vector<CharCode>& got, std::istringstream& in) {
  size_t count = 0;
  in >> count;
  ASSERT_EQ(got.size(), count);
  size_t pos = 0;
  std::string group;
  while (pos < count && in >> group) {
    std::vector<int> want;
    std::stringstream codes(group.substr(group.find(':') + 1));
    for (std::string code; std::getline(codes, code, ',');) want.push_back(std::stoi(code));
    // With ten answers expected, eight already matched and a group of five codes, two are taken,
    // and any two of the five will do.
    const size_t take = std::min(want.size(), count - pos);
    for (size_t k = pos; k < pos + take; ++k) {
      auto it = std::find(want.begin(), want.end(), got[k]);
      ASSERT_NE(it, want.end()) << "code " << got[k] << " at " << k << " is not in group " << group;
      // A matched code is used up, so an answer that names the same code twice cannot pass on one
      // entry.
      want.erase(it);
    }
    pos += take;
  }
  // Falls short when the groups of the line hold fewer codes than its count.
  EXPECT_EQ(pos, count);
}

// Writes "class distance class distance" with single blanks. The result is compared as text with
// the rest of a vector line, so the spacing has to agree too; an empty list gives an empty string.
std::string Pairs(const ClassIndex* classes, const int32_t* distances, int count) {
  std::ostringstream out;
  for (int k = 0; k < count; ++k) out << (k ? " " : "") << classes[k] << " " << distances[k];
  return out.str();
}

std::string Rest(std::istringstream& in) {
  std::string rest;
  std::getline(in >> std::ws, rest);
  return rest;
}

// Each file is replayed with the kernels this processor offers, with the
// portable kernels alone and, on x86-64, as on a processor without AVX2
// (SSE2 kernels where a stage has them); each must give every expected
// result.
enum class KernelChoice { kFastest, kPortable, kWithoutAvx2 };

class VectorsTest : public ::testing::TestWithParam<std::tuple<const char*, KernelChoice>> {
 protected:
  void SetUp() override {
    const KernelChoice kernels = std::get<1>(GetParam());
    // The skip leaves SetUp before either switch is touched.
    if (kernels == KernelChoice::kWithoutAvx2 && !DetectedCpu().sse2) GTEST_SKIP() << "no SSE2 kernels here";
    g_portableKernelsOnly = kernels == KernelChoice::kPortable;
    g_avx2KernelsOff = kernels == KernelChoice::kWithoutAvx2;
  }
  void TearDown() override {
    // Also cleans up after a failed assertion that ended the replay with stores still open.
    OrvoExitAdaptation();
    OrvoExitCharacterRecognition();
    // The switches are globals and outlive the fixture; left set, they would change the kernels of
    // later tests in the same process.
    g_portableKernelsOnly = false;
    g_avx2KernelsOff = false;
  }

  // One recognition: the lines after "case <mask>".
  void CheckCase(uint32_t mask, const std::vector<std::string>& lines, size_t& i) {
    // These carry results from line to line: "norm" needs the ink, "seg" the grid made by "norm",
    // and "finelist" the ranking filled by "coarselist". The lines of a case must come in that
    // order.
    Ink ink;
    Ink grid;
    Ranking ranking;
    for (; i < lines.size(); ++i) {
      std::istringstream in(lines[i]);
      std::string key;
      in >> key;
      SCOPED_TRACE("line " + std::to_string(i + 1));
      if (key == "ink") {
        ink = InkOf(Numbers(in), 1);
      } else if (key == "norm") {
        const Ink want = InkOf(Numbers(in), 0);
        grid = GridInk(ink);
        ASSERT_EQ(grid.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k) {
          EXPECT_EQ(grid[k].x, want[k].x) << "entry " << k;
          EXPECT_EQ(grid[k].y, want[k].y) << "entry " << k;
        }
      } else if (key == "coarselist") {
        CharCode codes[kMaxAnswers + 1];
        int32_t scores[kMaxAnswers];
        ASSERT_GE(RecognizeWithModel(ink.data(), mask, &ranking, codes, scores), 0);
        EXPECT_EQ(Pairs(ranking.coarseClasses, ranking.coarseDistances, ranking.coarseCount),
                  Rest(in));
      } else if (key == "finelist") {
        EXPECT_EQ(Pairs(ranking.fineClasses, ranking.fineDistances, ranking.fineCount), Rest(in));
      } else if (key == "seg") {
        // The builder takes a writable pointer, so it gets a copy and the grid stays as checked.
        Ink work = grid;
        SegmentSet set;
        BuildSegmentSet(&set, 0, work.data());
        Bytes record(3 + 3 * 75);
        // The buffer starts at 228 bytes and is cut to the packed length, so the comparison covers
        // length and content.
        record.resize(static_cast<size_t>(PackSegmentRecord(record.data(), &set, 0)));
        EXPECT_EQ(record, FromHex(Rest(in)));
      } else if (key == "answer") {
        // Ten codes and the closing zero. The count is checked against ten before it serves as an
        // index.
        uint16_t codes[11];
        const int count = OrvoCharacterRecognize(ink.data(), codes, static_cast<int>(mask));
        ASSERT_GE(count, 0);
        ASSERT_LE(count, 10);
        EXPECT_EQ(codes[count], 0);
        ExpectAnswer(std::vector<CharCode>(codes, codes + count), in);
        // Leaves i on the answer line; the caller's loop steps past it.
        return;
      }
    }
  }
};

// Replays one file in two passes over a shared line index: the leading model lines build the
// image, then the remaining lines run in order as one session, where each result depends on the
// steps before it.
TEST_P(VectorsTest, LibraryAgreesWithTheIndependentImplementation) {
  const std::string name = std::get<0>(GetParam());
  std::ifstream file(VectorPath(name));
  ASSERT_TRUE(file.good()) << VectorPath(name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);

  ModelImageBuilder builder;
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    std::string key;
    in >> key;
    if (key == "projection") {
      uint32_t seed = 0;
      int scale = 0;
      in >> seed >> scale;
      SetLcgProjection(builder, seed, scale);
    } else if (key == "coarse") {
      int slot = 0, cls = 0;
      std::string hex;
      in >> slot >> cls >> hex;
      builder.SetCoarseTemplate(slot, static_cast<ClassIndex>(cls), FromHex(hex).data());
    } else if (key == "fine") {
      builder.AddFineRecord(FromHex(Rest(in)));
    } else {
      // The first line that is no model line ends the pass without being consumed; the next loop
      // reads it again.
      break;
    }
  }
  AlignedImage image = builder.Build();
  ASSERT_EQ(OrvoInitCharacterRecognition(image.data(), kModelInMemory), 1);

  ScratchDir dir;
  // The paths stay the same for the whole replay, so an "open" after a "close" works on the files
  // of the session before.
  const std::string paths[3] = {dir.File("user.fine"), dir.File("user.coarse"), dir.File("user.ink")};
  int cases = 0;
  for (; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    std::string key;
    in >> key;
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + lines[i].substr(0, 60));
    if (key == "case") {
      uint32_t mask = 0;
      in >> mask;
      ++i;
      CheckCase(mask, lines, i);
      ++cases;
    } else if (key == "open") {
      ASSERT_EQ(OrvoInitAdaptation(paths[0].c_str(), paths[1].c_str(), paths[2].c_str()), 1);
    } else if (key == "teach") {
      int code = 0;
      in >> code;
      // Index 0 holds a number in front of the coordinates, which is skipped.
      const Ink ink = InkOf(Numbers(in), 1);
      EXPECT_EQ(OrvoCharacterAdaptation(code, ink.data()), 1);
    } else if (key == "delete") {
      int k = 0;
      in >> k;
      OrvoDeleteAdaptationCharacter(k);
    } else if (key == "count") {
      int n = 0;
      in >> n;
      EXPECT_EQ(OrvoGetAdaptationCharacterNumber(), n);
    } else if (key == "sample") {
      std::vector<int> v = Numbers(in);
      ASSERT_GE(v.size(), 2u);
      const int words = OrvoGetAdaptationCharacterBufferLength(v[0]);
      // The values are the sample index, its code and then the words, so eight values mean six
      // words. The length is settled before the buffer is sized and filled.
      ASSERT_EQ(words, static_cast<int>(v.size()) - 2);
      std::vector<int16_t> buffer(static_cast<size_t>(words));
      EXPECT_EQ(OrvoGetAdaptationCharacter(v[0], buffer.data()), v[1]);
      EXPECT_EQ(std::vector<int>(buffer.begin(), buffer.end()), std::vector<int>(v.begin() + 2, v.end()));
    } else if (key == "close") {
      ASSERT_EQ(OrvoExitAdaptation(), 1);
    } else if (key == "store") {
      std::string name, hex;
      in >> name >> hex;
      const std::string& path = name == "fine" ? paths[0] : name == "coarse" ? paths[1] : paths[2];
      // A dash stands for a file that must not exist, which differs from an empty one.
      if (hex == "-") {
        EXPECT_FALSE(Exists(path)) << name;
      } else {
        EXPECT_EQ(ReadBytes(path), FromHex(hex)) << name;
      }
    }
  }
  // Without this, a file with no "case" line would pass without a single recognition.
  EXPECT_GT(cases, 0);
}

// Two files by three kernel choices give six tests, with names such as plain_portable.
INSTANTIATE_TEST_SUITE_P(Vectors, VectorsTest,
                         ::testing::Combine(::testing::Values("plain", "crowded"),
                                            ::testing::Values(KernelChoice::kFastest, KernelChoice::kPortable,
                                                              KernelChoice::kWithoutAvx2)),
                         [](const ::testing::TestParamInfo<VectorsTest::ParamType>& info) {
                           const KernelChoice kernels = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param)) +
                                  (kernels == KernelChoice::kPortable      ? "_portable"
                                   : kernels == KernelChoice::kWithoutAvx2 ? "_without_avx2"
                                                                           : "_fastest");
                         });

}  // namespace
}  // namespace orvo::test
