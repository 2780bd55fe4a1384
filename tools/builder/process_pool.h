// Runs independent jobs in forked worker processes. The library's recognition
// may run on several threads at once, but the jobs also run the synthetic
// handwriting and the builder's own steps, whose state is not kept apart per
// thread; separate processes keep every job on its own. Every job's result is
// a byte string, and the results come back in job order, so the outcome does
// not depend on the number of workers.
#ifndef ORVO_TOOLS_BUILDER_PROCESS_POOL_H
#define ORVO_TOOLS_BUILDER_PROCESS_POOL_H

#include <functional>
#include <string>
#include <vector>

namespace orvo::tools {

class Progress;

// Calls work(job) for job = 0 .. jobCount - 1 and returns the results in job
// order. With workers > 1 the jobs are spread over that many forked processes
// (job j goes to worker j mod workers); the caller must hold no other threads
// at the time. With workers <= 1 the jobs run in this process. `progress`,
// when given, advances once per finished job. Throws std::runtime_error when a
// job throws (with its message) or a worker dies.
std::vector<std::string> RunJobs(int jobCount, int workers,
                                 const std::function<std::string(int job)>& work,
                                 Progress* progress = nullptr);

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_BUILDER_PROCESS_POOL_H
