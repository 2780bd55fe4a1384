// Fuzz target: the three user store files and a session over them. The input
// starts with three 16-bit lengths (a length with the top bit set stands for
// a file that does not exist), then the bytes of the fine, coarse and ink
// files, which are written to a scratch folder. Adaptation is opened over
// them; the rest of the input is a sequence of operations:
//   0 teach:     code selector byte, compact ink (fuzz_support.h)
//   1 fetch:     index byte (index = byte - 2)
//   2 delete:    index byte
//   3 close and reopen
//   4 recognize: compact ink, with the stored samples
//   5 a fault:   the next operation runs with its n-th reservation failing
//                (byte n), or its store writes failing after n x 16 bytes
// Checked throughout: counts and lengths are consistent, a taught sample comes
// back exactly as it was taught, fetches stay inside
// the reported length, a close either saves everything (and the saved files
// reopen with the same samples) or fails, keeps everything open and leaves
// files that a later session still opens, and no block is left behind.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adapt/store_check.h"
#include "adapt/store_file.h"
#include "adapt/store_io.h"
#include "core/alloc.h"
#include "fuzz_support.h"
#include "orvo.h"

using namespace orvo;

namespace {

[[noreturn]] void Fail(const char* what) {
  __builtin_printf("store fuzzer: %s\n", what);
  std::abort();
}

struct Paths {
  std::string fine, coarse, ink;
};

const Paths& Files() {
  static const Paths paths = [] {
    // Saves flush to disk; in memory (/dev/shm, where there is one) that
    // costs nothing, so the fuzzer keeps its pace.
    char shm[] = "/dev/shm/orvo-store-fuzz-XXXXXX";
    char tmp[] = "/tmp/orvo-store-fuzz-XXXXXX";
    const char* folder = mkdtemp(shm);
    if (folder == nullptr) folder = mkdtemp(tmp);
    if (folder == nullptr) Fail("no scratch folder");
    static std::string root = folder;
    std::atexit([] {
      // The store files, and whatever lock or temporary files are left.
      if (DIR* dir = opendir(root.c_str())) {
        while (const dirent* entry = readdir(dir)) {
          if (entry->d_name[0] != '.') std::remove((root + "/" + entry->d_name).c_str());
        }
        closedir(dir);
      }
      rmdir(root.c_str());
    });
    return Paths{root + "/fine", root + "/coarse", root + "/ink"};
  }();
  return paths;
}

void Place(const std::string& path, uint16_t length, fuzz::Reader& in) {
  std::remove(path.c_str());
  if ((length & 0x8000) != 0) return;
  size_t got = 0;
  const uint8_t* bytes = in.Take(length, &got);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Fail("cannot write a store file");
  if (got > 0) std::fwrite(bytes, 1, got, file);
  std::fclose(file);
}

int Open(const Paths& p) { return OrvoInitAdaptation(p.fine.c_str(), p.coarse.c_str(), p.ink.c_str()); }

// Codes to teach: the fixed inks' classes, their coarse neighbours, a digit,
// codes outside the table and one with high bits set.
int Code(uint8_t selector) {
  static const int codes[] = {fuzz::FixedCode(0), fuzz::FixedCode(1),  fuzz::FixedCode(2),
                              fuzz::FixedCode(3), fuzz::FixedCode(20), fuzz::FixedCode(21),
                              0xB0A3,             0x0000,              0xFFFF,
                              0x7FB0,             0x1B0A1,             -1};
  return codes[selector % (sizeof codes / sizeof codes[0])];
}

void CheckSamples() {
  const int count = OrvoGetAdaptationCharacterNumber();
  if (count < -1 || count > 100000) Fail("sample count out of range");
  if (OrvoGetAdaptationCharacterBufferLength(count) != -1) Fail("length of index count");
  if (OrvoGetAdaptationCharacterBufferLength(-1) != -1) Fail("length of index -1");
}

void Fetch(int k) {
  const int length = OrvoGetAdaptationCharacterBufferLength(k);
  std::vector<int16_t> buffer(static_cast<size_t>(length > 0 ? length : 0) + 2, 0x5A5A);
  const int code = OrvoGetAdaptationCharacter(k, buffer.data());
  if (length < 0) {
    if (code != 0xA1A1 || buffer[0] != 0x5A5A) Fail("bad index fetched something");
    return;
  }
  if (length < 2 || length % 2 != 0) Fail("odd ink length");
  if (buffer[length] != 0x5A5A || buffer[length + 1] != 0x5A5A) Fail("fetch past its length");
  if (buffer[length - 2] != -1 || buffer[length - 1] != -1) Fail("fetched ink not terminated");
}

// The files as a later session would find them: each missing or sound, and
// the fine and ink files describing the same samples.
bool FilesOpen(const Paths& p) {
  TemplateDb* fine = OpenStore(p.fine.c_str());
  TemplateDb* coarse = OpenStore(p.coarse.c_str());
  TemplateDb* ink = OpenStore(p.ink.c_str());
  const bool sound = fine != nullptr && coarse != nullptr && ink != nullptr && FineStoreValid(fine) &&
                     CoarseStoreValid(coarse) && InkStoreValid(ink) && StorePairValid(fine, ink);
  CloseStore(fine);
  CloseStore(coarse);
  CloseStore(ink);
  return sound;
}

// Closes adaptation; a good close must leave files that reopen with the
// same samples, a failed one must leave everything open.
void CloseAndReopen(const Paths& p) {
  const int before = OrvoGetAdaptationCharacterNumber();
  const int closed = OrvoExitAdaptation();
  if (closed == 0) {
    if (OrvoGetAdaptationCharacterNumber() != before) Fail("a failed close changed the stores");
    testing::FailAllocationAt(0);
    if (!FilesOpen(p)) Fail("a failed close left files that do not open");
    testing::FailFileWritesAfter(-1);
    if (OrvoExitAdaptation() != 1) Fail("retry of a close failed");
  }
  if (OrvoGetAdaptationCharacterNumber() != -1) Fail("still open after close");
  testing::FailAllocationAt(0);  // a fault meant for the close never hits the reopening
  const int reopened = Open(p);
  if (before >= 0 && (reopened != 1 || OrvoGetAdaptationCharacterNumber() != before)) {
    Fail("saved stores do not reopen as they were");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded = OrvoInitCharacterRecognition(fuzz::ModelImage(), kModelInMemory) == 1;
  if (!loaded) Fail("model refused");
  const Paths& paths = Files();
  const long live = testing::LiveAllocations();

  fuzz::Reader in(data, size);
  const uint16_t fineLength = in.Le16(), coarseLength = in.Le16(), inkLength = in.Le16();
  Place(paths.fine, fineLength, in);
  Place(paths.coarse, coarseLength, in);
  Place(paths.ink, inkLength, in);
  Open(paths);
  CheckSamples();

  for (int steps = 0; !in.empty() && steps < 64; ++steps) {
    switch (in.Byte() % 6) {
      case 0: {
        const int code = Code(in.Byte());
        const fuzz::Ink ink = fuzz::CompactInk(in);
        const int count = OrvoGetAdaptationCharacterNumber();
        if (OrvoCharacterAdaptation(code, ink.data()) != 1) Fail("teaching returned other than 1");
        const int after = OrvoGetAdaptationCharacterNumber();
        if (after == count + 1) {
          // A new sample comes last and keeps the ink exactly as taught.
          std::vector<int16_t> words(2 * ink.size());
          if (OrvoGetAdaptationCharacterBufferLength(after - 1) != static_cast<int>(words.size()) ||
              OrvoGetAdaptationCharacter(after - 1, words.data()) != (code & 0xFFFF) ||
              std::memcmp(words.data(), ink.data(), 2 * words.size()) != 0) {
            Fail("a taught sample does not come back as it was taught");
          }
        } else if (after != count && !(count >= 500 && after == count - 1)) {  // the oldest went first
          Fail("teaching miscounted");
        }
        break;
      }
      case 1:
        Fetch(in.Byte() - 2);
        break;
      case 2: {
        const int count = OrvoGetAdaptationCharacterNumber();
        const int k = in.Byte() - 2;
        OrvoDeleteAdaptationCharacter(k);
        const int after = OrvoGetAdaptationCharacterNumber();
        if (after != count && !(after == count - 1 && k >= 0 && k < count)) Fail("delete miscounted");
        break;
      }
      case 3:
        CloseAndReopen(paths);
        break;
      case 4: {
        const fuzz::Ink ink = fuzz::CompactInk(in);
        uint16_t codes[11];
        std::memset(codes, 0x55, sizeof codes);
        const int count = OrvoCharacterRecognize(ink.data(), codes, kRangeAll | kUseUserSamples);
        // Without memory for the working ink nothing is written.
        const bool untouched = count == 0 && codes[0] == 0x5555;
        if (count < 0 || count > 10 || (codes[count] != 0 && !untouched)) Fail("bad answer");
        break;
      }
      case 5: {
        const uint8_t n = in.Byte();
        if ((n & 1) != 0) {
          testing::FailAllocationAt(n / 2 + 1);
        } else {
          testing::FailFileWritesAfter(16L * (n / 2));
        }
        continue;  // the fault applies to the next operation
      }
    }
    testing::FailAllocationAt(0);
    testing::FailFileWritesAfter(-1);
    CheckSamples();
  }
  testing::FailAllocationAt(0);
  testing::FailFileWritesAfter(-1);
  if (OrvoExitAdaptation() != 1) Fail("final close failed");
  if (testing::LiveAllocations() != live) Fail("leak");
  return 0;
}
