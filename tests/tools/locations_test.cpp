// Where the tool looks for its model and data when not told: found relative
// to the running program, so a moved checkout or installation still works.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/locations.h"

namespace orvo::tools {
namespace {

namespace fs = std::filesystem;

class Locations : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("ORVO_MODEL")) saved_ = v;
    unsetenv("ORVO_MODEL");
  }
  void TearDown() override {
    if (saved_.empty())
      unsetenv("ORVO_MODEL");
    else
      setenv("ORVO_MODEL", saved_.c_str(), 1);
  }
  std::string saved_;
};

TEST_F(Locations, FromTheBuildTreeTheCheckoutIsFoundAndNoInstalledFolder) {
  const auto checkout = CheckoutDir();
  ASSERT_TRUE(checkout.has_value());
  EXPECT_TRUE(fs::equivalent(*checkout, ORVO_SOURCE_DIR));
  EXPECT_FALSE(InstalledDataDir().has_value());
  EXPECT_TRUE(fs::equivalent(RepoDataDir(), fs::path(ORVO_SOURCE_DIR) / "data"));
}

TEST_F(Locations, ModelOrderIsEnvironmentThenInstalledThenCheckout) {
  const std::vector<ModelCandidate> plain = ModelCandidates();
  ASSERT_EQ(plain.size(), 1u);  // no installed folder beside a build tree's program
  EXPECT_EQ(plain[0].origin, "checkout");
  EXPECT_EQ(fs::path(plain[0].path).lexically_relative(*CheckoutDir()), fs::path("models/default.orvo"));
  EXPECT_EQ(DefaultModelPath(), plain[0].path);

  setenv("ORVO_MODEL", "/nowhere/m.orvo", 1);
  const std::vector<ModelCandidate> env = ModelCandidates();
  ASSERT_EQ(env.size(), 1u);  // an explicit choice is not second-guessed, even when missing
  EXPECT_EQ(env[0].origin, "$ORVO_MODEL");
  EXPECT_EQ(DefaultModelPath(), "/nowhere/m.orvo");
  setenv("ORVO_MODEL", "", 1);
  EXPECT_EQ(ModelCandidates().size(), 1u);
  EXPECT_EQ(ModelCandidates()[0].origin, "checkout");
}

}  // namespace
}  // namespace orvo::tools
