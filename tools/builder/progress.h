// Progress reporting for the builder's long steps: a bar redrawn in place
// when stderr is a terminal, a plain line every tenth of the way otherwise.
#ifndef ORVO_TOOLS_BUILDER_PROGRESS_H
#define ORVO_TOOLS_BUILDER_PROGRESS_H

#include <cstdint>
#include <string>

namespace orvo::tools {

class Progress {
 public:
  // `quiet` silences it entirely.
  Progress(std::string label, int64_t total, bool quiet = false);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Advance(int64_t steps = 1);
  // Ends the line (called by the destructor when not done before).
  void Finish();

 private:
  void Draw(bool final);

  std::string label_;
  int64_t total_;
  int64_t done_ = 0;
  int lastShown_ = -1;
  bool quiet_;
  bool terminal_;
  bool finished_ = false;
  double start_;
};

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_BUILDER_PROGRESS_H
