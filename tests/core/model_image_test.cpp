/*
 * Loads models from memory and from files through the public init call, then checks the bank
 * pointers, the counts and the number of live allocations. The builder supplies valid images,
 * which the tests damage, shorten or load while an allocation fails. A loaded model hangs off
 * process-wide globals, so the fixture unloads before and after each test, and a refused load must
 * leave those globals as they were. A model in memory costs two allocations and one from a file
 * three, which tells borrowed images from copied ones and exposes leaks.
 */
#include "core/model_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/alloc.h"
#include "core/bytes.h"
#include "core/model_layout.h"
#include "orvo.h"
#include "support/model_image_builder.h"

namespace orvo {
namespace {

using Bytes = std::vector<uint8_t>;

std::string WriteFile(const std::string& name, const Bytes& bytes) {
  const std::string path = ::testing::TempDir() + "orvo_model_" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // EXPECT, because ASSERT works only in functions that return void; the path is returned even if
  // the open fails. Writing the same name again replaces the file, as the validation loop does for
  // each case.
  EXPECT_NE(f, nullptr);
  if (f != nullptr) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

#if !defined(_WIN32)
// A FIFO with no writer, made afresh.
std::string Fifo(const std::string& name) {
  const std::string path =
      ::testing::TempDir() + "orvo_model_" + name + "_" + std::to_string(getpid());
  // mkfifo fails on a name that exists, so a FIFO left by an earlier process with the same id has
  // to go first.
  unlink(path.c_str());
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
  return path;
}
#endif

// A fine record header (class, endCount) with zero segment bytes, written
// straight into the fine area, and the class's offset entry.
void PutRecord(Bytes& b, int32_t offset, int32_t cls, int endCount) {
  WriteLe16(&b[kFineRecordsOffset + offset], cls);
  b[kFineRecordsOffset + offset + 2] = static_cast<uint8_t>(endCount);
}
// The table has 4 bytes for each class, holding an offset from the start of the fine area. An
// offset of -1 gives the class no run.
void SetOffset(Bytes& b, int32_t cls, int32_t offset) {
  WriteLe32(&b[kClassOffsetTableOffset + 4 * cls], offset);
}
// A record starts with its class in two bytes, followed by its block count in the third.
uint8_t* CoarseRecord(Bytes& b, int slot) { return &b[kCoarseRecordsOffset + slot * kCoarseRecordSize]; }

// A model with two classes that have fine runs: class 5 (two records) and
// class 6 (one record).
Bytes ModelWithRuns() {
  // The first record has one segment, so its endCount is 2 and it takes 6 bytes. The second record
  // of class 5 therefore starts at offset 6, and the validation cases rely on that.
  test::ModelImageBuilder builder;
  builder.AddFineRecord(test::ModelImageBuilder::PackRecord(5, {{10, 10, 50, 10}}));
  builder.AddFineRecord(test::ModelImageBuilder::PackRecord(5, {{1, 2, 3, 4}, {5, 6, 7, 8}}));
  builder.AddFineRecord(test::ModelImageBuilder::PackRecord(6, {{0, 0, 63, 63}}));
  return builder.BuildBytes();
}

class ModelImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unloading comes before the baseline is taken; otherwise a model left loaded earlier would be
    // counted in it, and its release would upset the final comparison.
    OrvoExitCharacterRecognition();
    testing::ResetAllocationCounters();
    baseline_ = testing::LiveAllocations();
  }
  void TearDown() override {
    testing::ResetAllocationCounters();
    OrvoExitCharacterRecognition();
    EXPECT_EQ(testing::LiveAllocations(), baseline_);
  }
  // Counted from the baseline, so blocks held elsewhere in the process do not matter.
  long Live() const { return testing::LiveAllocations() - baseline_; }

  long baseline_ = 0;
};

TEST_F(ModelImageTest, RefusesBadKindOrSourceAndKeepsTheLoadedModel) {
  test::AlignedImage image = test::ModelImageBuilder().Build();
  const std::string path = WriteFile("good", test::ModelImageBuilder().BuildBytes());
  struct Case {
    const void* source;
    int kind;
  };
  // Each case has a single fault: a good image or path with an unknown kind, or a known kind with
  // no source.
  const Case cases[] = {{image.data(), 0}, {image.data(), 3}, {path.c_str(), -1},
                        {nullptr, kModelInMemory}, {nullptr, kModelFile}};
  for (bool loaded : {false, true}) {
    if (loaded) {
      ASSERT_EQ(OrvoInitCharacterRecognition(image.data(), kModelInMemory), 1);
    }
    // Taken again in each round, first with nothing loaded and then with a model. A refusal must
    // keep these same banks, not build equal ones.
    TemplateDb* fine = g_fineBank;
    TemplateDb* coarse = g_coarseBank;
    for (const Case& c : cases) {
      EXPECT_EQ(OrvoInitCharacterRecognition(c.source, c.kind), 0) << c.kind;
      EXPECT_EQ(ModelLoaded(), loaded);
      EXPECT_EQ(g_fineBank, fine);
      EXPECT_EQ(g_coarseBank, coarse);
    }
  }
}

TEST_F(ModelImageTest, InMemoryModelIsUsedWhereItLies) {
  test::ModelImageBuilder builder;
  // The counts are carried into the banks as they stand and not checked against the records: 1234
  // is accepted although no fine record was added.
  builder.SetCounts(1234, 5678);
  test::AlignedImage image = builder.Build();
  // A second build of the same model, compared with the image at the end to show that loading and
  // unloading wrote nothing into the caller's memory.
  const Bytes before = builder.BuildBytes();
  const uint8_t* base = image.data();

  ASSERT_EQ(OrvoInitCharacterRecognition(base, kModelInMemory), 1);
  ASSERT_TRUE(ModelLoaded());
  // No image is owned here. The banks point into the caller's block, which therefore has to stay
  // valid for as long as the model is loaded.
  EXPECT_EQ(g_modelImage, nullptr);
  EXPECT_EQ(Live(), 2);  // the two bank records, no copy
  EXPECT_EQ(g_fineBank->count, 1234);
  EXPECT_EQ(g_fineBank->data, base + kFineRecordsOffset);
  EXPECT_EQ(g_fineBank->table, base + kClassOffsetTableOffset);
  EXPECT_EQ(g_coarseBank->count, 5678);
  EXPECT_EQ(g_coarseBank->data, base + kCoarseRecordsOffset);
  EXPECT_EQ(g_coarseBank->table, base + kProjectionMatrixOffset);
  for (const TemplateDb* bank : {g_fineBank, g_coarseBank}) {
    EXPECT_EQ(bank->modified, 0);
    EXPECT_EQ(bank->linkedStore, nullptr);
    EXPECT_EQ(bank->dataSize, 0);
    EXPECT_EQ(bank->path[0], '\0');
  }

  EXPECT_EQ(OrvoExitCharacterRecognition(), 1);
  EXPECT_FALSE(ModelLoaded());
  EXPECT_EQ(Live(), 0);
  // Exit with nothing loaded succeeds as well.
  EXPECT_EQ(OrvoExitCharacterRecognition(), 1);
  EXPECT_EQ(std::memcmp(base, before.data(), before.size()), 0);
}

TEST_F(ModelImageTest, FileModelIsReadUpToItsLayoutAndReleasedOnExit) {
  test::ModelImageBuilder builder;
  builder.SetCounts(77, 6870);
  Bytes bytes = builder.BuildBytes();
  bytes.resize(bytes.size() + 100, 0xAB);  // trailing bytes are allowed, and not read
  const std::string path = WriteFile("file", bytes);

  ASSERT_EQ(OrvoInitCharacterRecognition(path.c_str(), kModelFile), 1);
  ASSERT_NE(g_modelImage, nullptr);
  // The image buffer and the two bank records.
  EXPECT_EQ(Live(), 3);
  EXPECT_EQ(std::memcmp(g_modelImage, bytes.data(), kModelImageSize), 0);
  EXPECT_EQ(g_fineBank->count, 77);
  // The banks point into the library's own copy, so image and banks have to be released together.
  EXPECT_EQ(g_fineBank->data, g_modelImage + kFineRecordsOffset);
  EXPECT_EQ(g_coarseBank->table, g_modelImage + kProjectionMatrixOffset);

  EXPECT_EQ(OrvoExitCharacterRecognition(), 1);
  EXPECT_EQ(g_modelImage, nullptr);
  EXPECT_EQ(Live(), 0);
}

TEST_F(ModelImageTest, UnreadableFilesAreRefused) {
  const Bytes good = test::ModelImageBuilder().BuildBytes();
  // The short file lacks a single byte of the layout, the smallest shortfall there can be.
  const std::string paths[] = {
      ::testing::TempDir() + "orvo_model_does_not_exist",
      WriteFile("empty", {}),
      WriteFile("short", Bytes(good.begin(), good.end() - 1)),
      ::testing::TempDir(),  // a folder
#if !defined(_WIN32)
      Fifo("fifo"),  // would wait for a writer
#endif
  };
  // With a model in memory already loaded, the state to keep is two allocations and a null
  // g_modelImage. A file buffer left behind by a refused load would show in either.
  test::AlignedImage image = test::ModelImageBuilder().Build();
  ASSERT_EQ(OrvoInitCharacterRecognition(image.data(), kModelInMemory), 1);
  TemplateDb* fine = g_fineBank;
  for (const std::string& path : paths) {
    EXPECT_EQ(OrvoInitCharacterRecognition(path.c_str(), kModelFile), 0) << path;
    EXPECT_EQ(g_fineBank, fine);
    EXPECT_EQ(g_modelImage, nullptr);
    EXPECT_EQ(Live(), 2);
  }
}

TEST_F(ModelImageTest, ValidationFollowsTheFineWalkAndTheCoarseRecords) {
  // Offsets count from the start of the fine area, so this is the first one past it.
  const int32_t end = kFineAreaSize;
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;
    bool accepted;
  };
  // A record with endCount 2 takes 6 bytes: at end - 6 it fits exactly, while endCount 4 at the
  // same place runs over. Accepted images keep to these rules: an offset is -1 or leads to a
  // record of its own class, endCount is even and at most 150, and a coarse record has a class
  // from 0 to kClassCount - 1 and exactly one block.
  const Case cases[] = {
      {"runs as built", [](Bytes&) {}, true},
      {"run ends exactly at the area end",
       [&](Bytes& b) { PutRecord(b, end - 6, 7, 2); SetOffset(b, 7, end - 6); }, true},
      {"two bytes left after the run are not a record",
       [&](Bytes& b) { PutRecord(b, end - 8, 7, 2); WriteLe16(&b[kFineRecordsOffset + end - 2], 7);
                       // The 6 bytes from end - 8 leave 2, enough for the class number but not for
                       // a whole header, so the run ends there. As the start of a run the same two
                       // bytes are refused, as a later case shows.
                       SetOffset(b, 7, end - 8); }, true},
      {"offset below -1", [](Bytes& b) { SetOffset(b, 5, -2); }, false},
      {"offset at the area end", [&](Bytes& b) { SetOffset(b, 5, end); }, false},
      {"header crosses the area end",
       [&](Bytes& b) { WriteLe16(&b[kFineRecordsOffset + end - 2], 7); SetOffset(b, 7, end - 2); }, false},
      {"offset of another class's record", [](Bytes& b) { SetOffset(b, 6, 0); }, false},
      {"odd endCount", [](Bytes& b) { b[kFineRecordsOffset + 2] = 3; }, false},
      {"endCount above 150", [](Bytes& b) { PutRecord(b, 0, 5, 152); }, false},
      {"endCount 150", [](Bytes& b) { PutRecord(b, 0, 5, 150); SetOffset(b, 6, -1); }, true},
      {"bad second record of a run", [](Bytes& b) { b[kFineRecordsOffset + 6 + 2] = 151; }, false},
      {"record runs past the area end",
       [&](Bytes& b) { PutRecord(b, end - 6, 7, 4); SetOffset(b, 7, end - 6); }, false},
      {"coarse class kClassCount", [](Bytes& b) { WriteLe16(CoarseRecord(b, 0), kClassCount); }, false},
      {"coarse class -1", [](Bytes& b) { WriteLe16(CoarseRecord(b, 100), -1); }, false},
      {"coarse block count 0", [](Bytes& b) { CoarseRecord(b, 6869)[2] = 0; }, false},
      {"coarse block count 2", [](Bytes& b) { CoarseRecord(b, 3000)[2] = 2; }, false},
      {"last coarse class", [](Bytes& b) { WriteLe16(CoarseRecord(b, 6869), kClassCount - 1); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so no change carries over into the next.
    Bytes bytes = ModelWithRuns();
    c.change(bytes);
    test::AlignedImage image(bytes.size());
    std::memcpy(image.data(), bytes.data(), bytes.size());
    // Validation alone, a load from memory and a load from a file must all agree. In accepted
    // cases the file is loaded over the model from memory, so that step is a reload too.
    EXPECT_EQ(ValidateModelImage(image.data(), kModelImageSize), c.accepted);
    EXPECT_EQ(OrvoInitCharacterRecognition(image.data(), kModelInMemory), c.accepted ? 1 : 0);
    EXPECT_EQ(ModelLoaded(), c.accepted);
    const std::string path = WriteFile("case", bytes);
    EXPECT_EQ(OrvoInitCharacterRecognition(path.c_str(), kModelFile), c.accepted ? 1 : 0);
    OrvoExitCharacterRecognition();
    EXPECT_EQ(Live(), 0);
  }
  const Bytes good = ModelWithRuns();
  // The image itself is valid; one byte less in the stated size is enough to refuse it.
  EXPECT_FALSE(ValidateModelImage(good.data(), kModelImageSize - 1));
  EXPECT_FALSE(ValidateModelImage(nullptr, kModelImageSize));
}

TEST_F(ModelImageTest, SecondLoadReplacesTheModelAndKeepsAdaptationLinks) {
  test::ModelImageBuilder first;
  // The fine counts 1 and 2 tell which of the two models is loaded.
  first.SetCounts(1, 6870);
  test::ModelImageBuilder second;
  second.SetCounts(2, 6870);
  const std::string firstPath = WriteFile("first", first.BuildBytes());
  const std::string secondPath = WriteFile("second", second.BuildBytes());
  test::AlignedImage memory = second.Build();

  ASSERT_EQ(OrvoInitCharacterRecognition(firstPath.c_str(), kModelFile), 1);
  TemplateDb fineStore = {};
  TemplateDb coarseStore = {};
  g_fineBank->linkedStore = &fineStore;
  g_coarseBank->linkedStore = &coarseStore;
  // This store shares the bank's matrix, which lies in the first image. The reload frees that
  // image, so the pointer has to move to the matrix of the new one or it would dangle.
  coarseStore.table = g_coarseBank->table;

  ASSERT_EQ(OrvoInitCharacterRecognition(secondPath.c_str(), kModelFile), 1);
  EXPECT_EQ(Live(), 3);  // the first image and banks are gone
  EXPECT_EQ(g_fineBank->count, 2);
  EXPECT_EQ(g_fineBank->linkedStore, &fineStore);
  EXPECT_EQ(g_coarseBank->linkedStore, &coarseStore);
  EXPECT_EQ(coarseStore.table, g_modelImage + kProjectionMatrixOffset);

  // A store whose table is not the bank's matrix keeps its own.
  static const uint8_t ownTable[4] = {};
  coarseStore.table = ownTable;
  // Going from a file to memory releases the library's image, so the live count drops from 3 to 2.
  ASSERT_EQ(OrvoInitCharacterRecognition(memory.data(), kModelInMemory), 1);
  EXPECT_EQ(g_modelImage, nullptr);
  EXPECT_EQ(Live(), 2);
  EXPECT_EQ(g_coarseBank->linkedStore, &coarseStore);
  EXPECT_EQ(coarseStore.table, ownTable);

  // A refused reload changes nothing.
  TemplateDb* fine = g_fineBank;
  // Only the block count of the first coarse record is wrong, so the file has its full size and
  // validation is what refuses it. The buffer it was read into must be released again.
  Bytes bad = second.BuildBytes();
  CoarseRecord(bad, 0)[2] = 0;
  EXPECT_EQ(OrvoInitCharacterRecognition(WriteFile("bad", bad).c_str(), kModelFile), 0);
  EXPECT_EQ(g_fineBank, fine);
  EXPECT_EQ(g_fineBank->linkedStore, &fineStore);
  EXPECT_EQ(Live(), 2);
}

TEST_F(ModelImageTest, OutOfMemoryLeavesTheStateAsItWas) {
  const std::string path = WriteFile("oom", test::ModelImageBuilder().BuildBytes());
  test::AlignedImage loaded = test::ModelImageBuilder().Build();
  test::AlignedImage other = test::ModelImageBuilder().Build();
  struct Case {
    const void* source;
    int kind;
    long failingCall;  // 1 = image (files only), then the two bank records
  };
  // Each allocation of a load fails once, three for a file and two for memory, so every stage of a
  // half-built model has to be undone.
  const Case cases[] = {{path.c_str(), kModelFile, 1}, {path.c_str(), kModelFile, 2},
                        {path.c_str(), kModelFile, 3}, {other.data(), kModelInMemory, 1},
                        {other.data(), kModelInMemory, 2}};
  for (bool withModel : {false, true}) {
    for (const Case& c : cases) {
      // Each case starts from an unloaded library, so the state to keep depends on withModel
      // alone.
      OrvoExitCharacterRecognition();
      if (withModel) {
        ASSERT_EQ(OrvoInitCharacterRecognition(loaded.data(), kModelInMemory), 1);
      }
      TemplateDb* fine = g_fineBank;
      const long live = Live();
      // Calls are counted from here, so the two allocations of the model loaded above do not shift
      // the number.
      testing::FailAllocationAt(c.failingCall);
      EXPECT_EQ(OrvoInitCharacterRecognition(c.source, c.kind), 0) << c.kind << " " << c.failingCall;
      // Calls are numbered from 1, so 0 matches none and the loads of the next case can allocate
      // again.
      testing::FailAllocationAt(0);
      // When the third call of a file load fails, the image and one bank already exist; both must
      // be gone.
      EXPECT_EQ(Live(), live);
      EXPECT_EQ(ModelLoaded(), withModel);
      EXPECT_EQ(g_fineBank, fine);
      // Null in both rounds, since the model kept in the second one lies in the caller's memory.
      EXPECT_EQ(g_modelImage, nullptr);
    }
  }
}

}  // namespace
}  // namespace orvo
