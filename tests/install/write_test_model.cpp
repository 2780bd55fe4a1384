// Writes the small composed test model (十 and 口 always among the
// candidates, one fine prototype for 十) and, optionally, the inks of 十, 口
// and 人 as JSON lines: the fixtures of the installation and Python package
// checks, which test an installed copy and so cannot compose them in process.
//   orvo_test_model_writer MODEL [INKS.jsonl]
#include <cstdio>
#include <exception>

#include "cli_harness.h"
#include "common/ink_io.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s MODEL [INKS.jsonl]\n", argv[0]);
    return 2;
  }
  try {
    orvo::test::WriteTestModel(argv[1]);
    if (argc == 3) {
      std::string text;
      for (const auto& ink : {orvo::test::CrossInk(), orvo::test::SquareInk(), orvo::test::PersonInk()})
        text += orvo::tools::ToJsonLine(ink) + "\n";
      orvo::test::WriteFile(argv[2], text);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
