/*
 * Drives the zinnia library through function pointers looked up at run time. Open loads the
 * library, binds the whole interface, opens the model and lists its characters, in that order, and
 * gives up with a reason at the first step that fails. Recognize then fits an ink into a square
 * box, hands over its points and times the classification. The one character object is cleared and
 * refilled on each call, so calls on the same peer must not overlap.
 */
#include "eval/zinnia_peer.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>

namespace orvo::tools {

// Recognizers, characters and results are opaque void pointers here, so no zinnia header is
// needed. dlsym checks names alone: these signatures must match the library's C interface by hand.
struct ZinniaPeer::Api {
  void* (*recognizerNew)();
  void (*recognizerDestroy)(void*);
  int (*recognizerOpen)(void*, const char*);
  size_t (*recognizerSize)(void*);
  const char* (*recognizerValue)(void*, size_t);
  void* (*classify)(void*, void*, size_t);
  void* (*characterNew)();
  void (*characterDestroy)(void*);
  void (*characterClear)(void*);
  void (*characterSetWidth)(void*, size_t);
  void (*characterSetHeight)(void*, size_t);
  int (*characterAdd)(void*, size_t, int, int);
  const char* (*resultValue)(void*, size_t);
  size_t (*resultSize)(void*);
  void (*resultDestroy)(void*);
};

namespace {

template <typename F>
bool Bind(void* handle, const char* name, F* out) {
  void* sym = dlsym(handle, name);
  if (!sym) return false;
  *out = reinterpret_cast<F>(sym);
  return true;
}

}  // namespace

std::unique_ptr<ZinniaPeer> ZinniaPeer::Open(std::string* why, const std::string& model) {
  // The constructor is private, so make_unique cannot reach it. From here on, an early return lets
  // the destructor release whatever has been set up so far.
  std::unique_ptr<ZinniaPeer> peer(new ZinniaPeer);
  peer->handle_ = dlopen(kZinniaLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!peer->handle_) {
    *why = std::string(kZinniaLibrary) + " not found (install the Debian package libzinnia0)";
    return nullptr;
  }
  peer->api_ = std::make_unique<Api>();
  Api& a = *peer->api_;
  void* h = peer->handle_;
  const bool bound =
      Bind(h, "zinnia_recognizer_new", &a.recognizerNew) &&
      Bind(h, "zinnia_recognizer_destroy", &a.recognizerDestroy) &&
      Bind(h, "zinnia_recognizer_open", &a.recognizerOpen) &&
      Bind(h, "zinnia_recognizer_size", &a.recognizerSize) &&
      Bind(h, "zinnia_recognizer_value", &a.recognizerValue) &&
      Bind(h, "zinnia_recognizer_classify", &a.classify) &&
      Bind(h, "zinnia_character_new", &a.characterNew) &&
      Bind(h, "zinnia_character_destroy", &a.characterDestroy) &&
      Bind(h, "zinnia_character_clear", &a.characterClear) &&
      Bind(h, "zinnia_character_set_width", &a.characterSetWidth) &&
      Bind(h, "zinnia_character_set_height", &a.characterSetHeight) &&
      Bind(h, "zinnia_character_add", &a.characterAdd) &&
      Bind(h, "zinnia_result_value", &a.resultValue) &&
      Bind(h, "zinnia_result_size", &a.resultSize) &&
      Bind(h, "zinnia_result_destroy", &a.resultDestroy);
  // Nothing has been created through the table yet, so with a partly bound table the destructor
  // finds both object pointers null and calls none of its entries.
  if (!bound) {
    *why = std::string(kZinniaLibrary) + " lacks a function of its C interface";
    return nullptr;
  }
  peer->recognizer_ = a.recognizerNew();
  if (!peer->recognizer_ || !a.recognizerOpen(peer->recognizer_, model.c_str())) {
    *why = model + ": cannot open the model (install the Debian package " +
           "tegaki-zinnia-simplified-chinese)";
    return nullptr;
  }
  peer->character_ = a.characterNew();
  const size_t n = a.recognizerSize(peer->recognizer_);
  for (size_t i = 0; i < n; ++i)
    if (const char* v = a.recognizerValue(peer->recognizer_, i)) peer->known_.insert(v);
  return peer;
}

// The objects go before dlclose, because the functions that destroy them live in the library being
// unloaded.
ZinniaPeer::~ZinniaPeer() {
  if (api_) {
    if (character_) api_->characterDestroy(character_);
    if (recognizer_) api_->recognizerDestroy(recognizer_);
  }
  if (handle_) dlclose(handle_);
}

std::vector<std::string> ZinniaPeer::Recognize(const Ink& ink, int n, double* micros) {
  constexpr int kBox = 1000;
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  for (const Stroke& s : ink.strokes)
    for (const Point& p : s) {
      minX = std::min(minX, p.x), minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    }
  std::vector<std::string> out;
  *micros = 0;
  // maxX keeps its starting -1 when the ink has no points; there is nothing to scale, and the
  // answer is empty with a time of 0.
  if (maxX < 0) return out;
  // The floor of 1 keeps a single dot from dividing by zero.
  const double side = std::max({maxX - minX, maxY - minY, 1});
  const double scale = (kBox - 100) / side;
  // Centres the ink and leaves at least 50 units on each side. An ink 300 wide and 150 high has
  // scale 3 and becomes 900 by 450, so padX is 50 and padY 275; a dot lands at (500, 500).
  const double padX = (kBox - (maxX - minX) * scale) / 2, padY = (kBox - (maxY - minY) * scale) / 2;

  api_->characterClear(character_);
  api_->characterSetWidth(character_, kBox);
  api_->characterSetHeight(character_, kBox);
  // Counts the strokes handed over, not those in the ink, so an empty stroke leaves no gap in the
  // numbering.
  size_t id = 0;
  for (const Stroke& s : ink.strokes) {
    if (s.empty()) continue;
    for (const Point& p : s)
      api_->characterAdd(character_, id, static_cast<int>(padX + (p.x - minX) * scale),
                         static_cast<int>(padY + (p.y - minY) * scale));
    ++id;
  }
  const auto start = std::chrono::steady_clock::now();
  void* result = api_->classify(recognizer_, character_, static_cast<size_t>(n));
  *micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  if (!result) return out;
  const size_t size = api_->resultSize(result);
  for (size_t i = 0; i < size; ++i)
    if (const char* v = api_->resultValue(result, i)) out.push_back(v);
  // The texts were copied into `out` above, so they outlast the result that owned them.
  api_->resultDestroy(result);
  return out;
}

}  // namespace orvo::tools
