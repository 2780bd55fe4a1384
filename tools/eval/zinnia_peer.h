// zinnia, the comparison peer of the evaluation, reached at run time through
// dlopen of its shared library (so nothing of ours links against it) with its
// simplified-Chinese model. Used only to recognize the same inks side by
// side.
#ifndef ORVO_TOOLS_EVAL_ZINNIA_PEER_H
#define ORVO_TOOLS_EVAL_ZINNIA_PEER_H

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/ink.h"

namespace orvo::tools {

inline constexpr const char* kZinniaLibrary = "libzinnia.so.0";
inline constexpr const char* kZinniaModel = "/usr/share/tegaki/models/zinnia/handwriting-zh_CN.model";

class ZinniaPeer {
 public:
  // Loads the library and the model; nullptr with `why` set when either is
  // missing (Debian packages libzinnia0 and tegaki-zinnia-simplified-chinese).
  static std::unique_ptr<ZinniaPeer> Open(std::string* why, const std::string& model = kZinniaModel);
  ~ZinniaPeer();
  ZinniaPeer(const ZinniaPeer&) = delete;
  ZinniaPeer& operator=(const ZinniaPeer&) = delete;

  // True when the model has the character (UTF-8).
  bool Knows(const std::string& utf8) const { return known_.count(utf8) != 0; }
  size_t ClassCount() const { return known_.size(); }

  // The best `n` characters for the ink, best first. The ink is scaled,
  // aspect kept, into the model's 1000 x 1000 box first; `micros` receives
  // the time of the recognition alone.
  std::vector<std::string> Recognize(const Ink& ink, int n, double* micros);

 private:
  struct Api;
  ZinniaPeer() = default;
  void* handle_ = nullptr;
  std::unique_ptr<Api> api_;
  void* recognizer_ = nullptr;
  void* character_ = nullptr;
  std::set<std::string> known_;
};

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_EVAL_ZINNIA_PEER_H
