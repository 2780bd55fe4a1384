// The noted reason of the last failed store operation.
#include "adapt/store_failure.h"

#include <cstring>

namespace orvo {
namespace {

// Keeps the reason for a failed store operation in one place shared by all callers, where the
// first noted reason stays until it is cleared, so later failures cannot hide the cause.
StoreFailure g_failure;

}  // namespace

const StoreFailure& LastStoreFailure() { return g_failure; }

void ClearStoreFailure() { g_failure = StoreFailure(); }

bool NoteStoreFailure(StoreProblem problem, int error, const char* path) {
  if (g_failure.problem != StoreProblem::kNone) return false;
  g_failure.problem = problem;
  g_failure.error = error;
  g_failure.path[0] = '\0';
  if (path != nullptr) {
    const size_t length = std::strlen(path);
    // A longer path is cut to leave room for the terminator.
    const size_t kept = length < sizeof g_failure.path ? length : sizeof g_failure.path - 1;
    std::memcpy(g_failure.path, path, kept);
    g_failure.path[kept] = '\0';
  }
  return false;
}

}  // namespace orvo
