/*
 * Turns a step count into a percentage and prints it on stderr. The constructor, Advance and
 * Finish all go through Draw, which drops a call when the displayed figure would not change.
 */
#include "builder/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace orvo::tools {

namespace {

// A steady clock keeps the elapsed time right when the system time is changed.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// A total below 1 becomes 1, so Draw never divides by zero.
Progress::Progress(std::string label, int64_t total, bool quiet)
    : label_(std::move(label)),
      total_(total > 0 ? total : 1),
      quiet_(quiet),
      terminal_(isatty(STDERR_FILENO) != 0),
      start_(Now()) {
  Draw(false);
}

Progress::~Progress() { Finish(); }

void Progress::Advance(int64_t steps) {
  done_ += steps;
  if (done_ > total_) done_ = total_;
  Draw(false);
}

// Runs once, so the destructor adds nothing after an explicit call; it shows 100% even if fewer
// steps were reported.
void Progress::Finish() {
  if (finished_) return;
  finished_ = true;
  done_ = total_;
  Draw(true);
}

void Progress::Draw(bool final) {
  if (quiet_) return;
  const int percent = static_cast<int>(done_ * 100 / total_);
  const double elapsed = Now() - start_;
  if (terminal_) {
    // Redraw at most once per percent, plus the final state.
    if (percent == lastShown_ && !final) return;
    lastShown_ = percent;
    constexpr int kWidth = 30;
    // At 45%, 13 of the 30 cells are filled and 17 are blank.
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r%-28s [%.*s%*s] %3d%% %6.1fs", label_.c_str(), filled,
                 "##############################", kWidth - filled, "", percent, elapsed);
    if (final) std::fputc('\n', stderr);
  } else {
    // Here lastShown_ holds tenths, not percent: 37% gives 3 and prints 30%.
    const int tenth = percent / 10;
    if (tenth == lastShown_ && !final) return;
    // Advance has already printed the 100% line.
    if (final && lastShown_ == 10) return;
    lastShown_ = final ? 10 : tenth;
    std::fprintf(stderr, "%s: %d%% (%.1fs)\n", label_.c_str(), final ? 100 : tenth * 10, elapsed);
  }
  std::fflush(stderr);
}

}  // namespace orvo::tools
