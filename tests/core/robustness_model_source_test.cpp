// Model sources a host should never pass but might: odd paths and devices,
// and blocks of the model's size that hold no model (all zero, all 0xFF,
// every class pointing at the same prototype). Each is refused, in memory
// and as a file, with the loaded model kept and nothing left behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/bytes.h"
#include "core/model_image.h"
#include "core/model_layout.h"
#include "orvo.h"
#include "support/model_image_builder.h"

namespace orvo {
namespace {

using Bytes = std::vector<uint8_t>;

std::string WriteModelFile(const std::string& name, const Bytes& bytes) {
  const std::string path = ::testing::TempDir() + "orvo_hostile_model_" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file != nullptr) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  return path;
}

TEST(HostileModelSource, IsRefusedAndTheLoadedModelStays) {
  const test::AlignedImage loaded = test::ModelImageBuilder().Build();
  ASSERT_EQ(OrvoInitCharacterRecognition(loaded.data(), kModelInMemory), 1);
  const TemplateDb* fine = g_fineBank;
  const long live = testing::LiveAllocations();

  // Every class at the offset of class 0's single prototype.
  test::ModelImageBuilder shared;
  shared.AddFineRecord(test::ModelImageBuilder::PackRecord(0, {{1, 2, 3, 4}}));
  Bytes oneRun = shared.BuildBytes();
  for (int k = 1; k < kClassCount; ++k) WriteLe32(&oneRun[kClassOffsetTableOffset + 4 * k], 0);

  struct Image {
    const char* what;
    Bytes bytes;
  };
  const Image images[] = {
      {"all zero", Bytes(kModelImageSize, 0)},
      {"all 0xFF", Bytes(kModelImageSize, 0xFF)},
      {"every class at one prototype", oneRun},
  };
  for (const Image& image : images) {
    SCOPED_TRACE(image.what);
    test::AlignedImage memory(image.bytes.size());
    std::copy(image.bytes.begin(), image.bytes.end(), memory.data());
    EXPECT_EQ(OrvoInitCharacterRecognition(memory.data(), kModelInMemory), 0);
    EXPECT_EQ(OrvoInitCharacterRecognition(WriteModelFile("image", image.bytes).c_str(), kModelFile), 0);
    EXPECT_EQ(g_fineBank, fine);
    EXPECT_EQ(testing::LiveAllocations(), live);
  }

  const std::string paths[] = {"", std::string(5000, 'm'), "/dev/null", "/dev/zero", "/"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path.substr(0, 20));
    EXPECT_EQ(OrvoInitCharacterRecognition(path.c_str(), kModelFile), 0);
    EXPECT_EQ(g_fineBank, fine);
    EXPECT_EQ(testing::LiveAllocations(), live);
  }
  OrvoExitCharacterRecognition();
}

}  // namespace
}  // namespace orvo
