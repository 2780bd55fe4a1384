/*
 * Spreads jobs over forked children and gathers their results through one pipe per child. Each
 * child runs its share and writes a frame per job; the parent polls all the pipes, cuts the byte
 * streams back into frames and files each body under its job number. The pipes are drained before
 * the children are waited for, because a child blocked on a full pipe would not exit. A failure
 * reported in a frame is held until every child has been reaped, and only then thrown.
 */
#include "builder/process_pool.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "builder/progress.h"

namespace orvo::tools {

namespace {

// A frame on a worker's pipe: int32 job (-1 for an error message), uint64
// length, then the bytes.
struct FrameHeader {
  // Sent as raw memory, padding included, which works because both ends are the same forked
  // program.
  int32_t job;
  uint64_t length;
};

// write may accept only part of the data or be interrupted by a signal, so this loops until all is
// sent or a real error occurs.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void WorkerMain(int fd, int worker, int workers, int jobCount,
                             const std::function<std::string(int)>& work) {
  int status = 0;
  // Of 8 jobs and 3 workers, worker 1 runs 1, 4 and 7.
  for (int job = worker; job < jobCount; job += workers) {
    std::string result;
    FrameHeader header{job, 0};
    try {
      result = work(job);
    } catch (const std::exception& e) {
      result = e.what();
      // The body now carries the exception's message; the loop ends once this frame is sent,
      // leaving the worker's later jobs undone.
      header.job = -1;
      status = 1;
    }
    header.length = result.size();
    if (!WriteAll(fd, &header, sizeof header) || !WriteAll(fd, result.data(), result.size())) {
      status = 2;
      break;
    }
    if (status != 0) break;
  }
  close(fd);
  // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
  // otherwise run or be written a second time.
  _exit(status);
}

// Reassembles frames from one worker's byte stream.
struct Reader {
  int fd = -1;
  pid_t pid = -1;
  std::string buffer;
  bool open = true;
};

}  // namespace

std::vector<std::string> RunJobs(int jobCount, int workers,
                                 const std::function<std::string(int job)>& work,
                                 Progress* progress) {
  std::vector<std::string> results(static_cast<size_t>(jobCount > 0 ? jobCount : 0));
  if (jobCount <= 0) return results;
  if (workers > jobCount) workers = jobCount;
  // Without a fork, an exception from work reaches the caller directly, with its own type.
  if (workers <= 1) {
    for (int job = 0; job < jobCount; ++job) {
      results[static_cast<size_t>(job)] = work(job);
      if (progress != nullptr) progress->Advance();
    }
    return results;
  }

  // Output still buffered at the fork would be copied into each child and could appear twice.
  std::fflush(nullptr);
  std::vector<Reader> readers(static_cast<size_t>(workers));
  for (int w = 0; w < workers; ++w) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("cannot create a pipe for a worker");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot start a worker process");
    if (pid == 0) {
      close(fds[0]);
      // Read ends of earlier workers are inherited by the fork and of no use here.
      for (int v = 0; v < w; ++v) close(readers[static_cast<size_t>(v)].fd);
      WorkerMain(fds[1], w, workers, jobCount, work);
    }
    // End of file arrives only when every copy of the write end is closed. Closing it before the
    // next fork also keeps later children from inheriting it.
    close(fds[1]);
    readers[static_cast<size_t>(w)].fd = fds[0];
    readers[static_cast<size_t>(w)].pid = pid;
  }

  std::string failure;
  int openCount = workers;
  std::vector<char> chunk(1 << 16);
  while (openCount > 0) {
    std::vector<pollfd> polls;
    std::vector<size_t> which;
    for (size_t w = 0; w < readers.size(); ++w) {
      if (!readers[w].open) continue;
      polls.push_back({readers[w].fd, POLLIN, 0});
      which.push_back(w);
    }
    if (poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) continue;
      failure = "poll failed";
      break;
    }
    for (size_t i = 0; i < polls.size(); ++i) {
      // A hang-up counts too: the read below then returns what is left, and finally 0.
      if (polls[i].revents == 0) continue;
      Reader& r = readers[which[i]];
      const ssize_t n = read(r.fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      // End of file and read errors both retire the pipe; a worker that died early shows up in its
      // exit status below.
      if (n <= 0) {
        r.open = false;
        --openCount;
        close(r.fd);
        continue;
      }
      r.buffer.append(chunk.data(), static_cast<size_t>(n));
      size_t pos = 0;
      // One read may bring several frames or a piece of one. With a 16-byte header and a 100-byte
      // body, 150 buffered bytes yield one frame and leave 34 for the next round.
      while (r.buffer.size() - pos >= sizeof(FrameHeader)) {
        FrameHeader header;
        std::memcpy(&header, r.buffer.data() + pos, sizeof header);
        if (r.buffer.size() - pos - sizeof header < header.length) break;
        std::string body = r.buffer.substr(pos + sizeof header, header.length);
        pos += sizeof header + header.length;
        // Only the first message is kept; reading goes on so that the other workers can finish.
        if (header.job < 0 || header.job >= jobCount) {
          if (failure.empty()) failure = body;
          continue;
        }
        results[static_cast<size_t>(header.job)] = std::move(body);
        if (progress != nullptr) progress->Advance();
      }
      r.buffer.erase(0, pos);
    }
  }

  bool died = false;
  for (Reader& r : readers) {
    // Pipes are still open only after a failed poll; closing them keeps a child from blocking on a
    // full pipe while it is waited for.
    if (r.open) close(r.fd);
    int status = 0;
    while (waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) died = true;
  }
  // A throwing job also makes its worker exit with 1, so the specific message is tried first.
  if (!failure.empty()) throw std::runtime_error(failure);
  if (died) throw std::runtime_error("a worker process failed");
  return results;
}

}  // namespace orvo::tools
