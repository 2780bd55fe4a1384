// Where the tool finds its own files when it is not told: the installed data
// folder beside the running program, or, when the program runs from a build
// tree, the checkout it was built from. Both are found relative to the
// running program, so an installed copy, an unpacked package and a checkout
// that was moved (with its build folder) all keep working.
#ifndef ORVO_TOOLS_COMMON_LOCATIONS_H
#define ORVO_TOOLS_COMMON_LOCATIONS_H

#include <optional>
#include <string>
#include <vector>

namespace orvo::tools {

// The folder holding the running program, or nullopt when it cannot be
// found.
std::optional<std::string> ProgramDir();

// The installed data folder (<prefix>/share/orvo for a program in
// <prefix>/bin), when it exists.
std::optional<std::string> InstalledDataDir();

// The checkout the program was built from, when the program runs from that
// checkout's build tree (its folder's parent holds CMakeCache.txt).
std::optional<std::string> CheckoutDir();

// The places a model is looked for without --model, in order, each with a
// short description for help texts:
//   $ORVO_MODEL when set and not empty (then nothing else);
//   <installed data folder>/default.orvo when it exists;
//   <checkout>/models/default.orvo when run from a build tree.
struct ModelCandidate {
  std::string path;
  std::string origin;  // "$ORVO_MODEL", "installed", "checkout"
};
std::vector<ModelCandidate> ModelCandidates();

// The model used without --model: the first candidate that exists, else
// the first candidate, else (nothing found at all) the path the installed
// data folder would have.
std::string DefaultModelPath();

// The folder of the small data files the synthetic handwriting needs
// (symbols.txt, symbol-skeletons.json, extension-with-strokes.txt): the
// installed data folder's data/, else the checkout's data/, else "data".
std::string RepoDataDir();

// The folder of the font-derived Chinese skeletons (<font>.skel.gz): the
// installed data folder's skeletons/, else the checkout's tools/skeletons,
// else "tools/skeletons".
std::string DerivedSkeletonDir();

// The checkout's stroke data folder (.cache/data/node_modules/
// hanzi-writer-data), empty when not run from a build tree.
std::string CheckoutStrokeDataDir();

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_COMMON_LOCATIONS_H
