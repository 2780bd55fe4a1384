/*
 * Runs the built orvo program through the shell and collects its exit code and output, and makes
 * the inks and the small model such runs read. Each RunCli call keeps its redirected files in a
 * scratch folder of its own, so calls from several threads do not mix their output. The fine
 * prototype in the test model is computed from CrossInk when the model is written, so it follows
 * changes to the stages.
 */
#include "cli_harness.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/gbk.h"
#include "core/class_code_table.h"
#include "core/model_layout.h"
#include "render/ink_figure.h"
#include "support/model_image_builder.h"

namespace orvo::test {
namespace {

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// The slot of a class in the default repertoire's coarse groups.
int SlotOf(ClassIndex cls) {
  for (int slot = 0; slot < kCoarseTemplateCount; ++slot)
    if (DefaultSlotClass(slot) == cls) return slot;
  throw std::runtime_error("class has no slot");
}

// The character must have a code: the optional result is dereferenced without a check.
ClassIndex ClassOf(const char* character) {
  return LookupClassIndex(*tools::Utf8ToCode(character));
}

}  // namespace

ScratchDir::ScratchDir() {
  // mkdtemp replaces the six X's in place, so the pattern must be a writable string and holds the
  // real path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "orvo-cli-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code overload reports failure without a filesystem exception, which must not leave a
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

CliResult RunCli(const std::vector<std::string>& args, const std::string& input,
                 const std::vector<std::string>& env) {
  ScratchDir io;
  std::string command;
  // The name and '=' stay outside the quotes, or the shell would take the word for a command: A=b
  // c becomes A='b c'. Each entry needs its '='.
  for (const std::string& e : env) command += e.substr(0, e.find('=') + 1) + Quote(e.substr(e.find('=') + 1)) + " ";
  command += Quote(ORVO_CLI_PATH);
  for (const std::string& a : args) command += " " + Quote(a);
  WriteFile(io.File("in"), input);
  command += " <" + Quote(io.File("in")) + " >" + Quote(io.File("out")) + " 2>" +
             Quote(io.File("err"));
  const int status = std::system(command.c_str());
  CliResult r;
  // An end other than a normal exit, such as by a signal, gives -1.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFile(io.File("out"));
  r.err = ReadFile(io.File("err"));
  return r;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

tools::Ink CrossInk() {
  return {"十",
          {{{100, 200}, {150, 201}, {200, 202}, {250, 201}, {300, 200}},
           {{200, 100}, {201, 160}, {200, 220}, {200, 300}, {199, 380}}}};
}

tools::Ink SquareInk() {
  return {"口",
          {{{100, 100}, {100, 200}, {100, 300}},
           {{100, 100}, {200, 100}, {300, 100}, {300, 200}, {300, 300}},
           {{100, 300}, {200, 300}, {300, 300}}}};
}

tools::Ink PersonInk() {
  return {"人",
          {{{200, 50}, {190, 150}, {150, 280}, {60, 380}},
           {{195, 180}, {260, 300}, {350, 380}}}};
}

void WriteTestModel(const std::string& path) {
  ModelImageBuilder builder;
  uint8_t zero[64];
  for (uint8_t& b : zero) b = 128;  // w = 0: the projection of any ink
  for (const char* ch : {"十", "口"}) {
    const ClassIndex cls = ClassOf(ch);
    builder.SetCoarseTemplate(SlotOf(cls), cls, zero);
  }
  const tools::InkStages stages = tools::ComputeStages(CrossInk());
  std::vector<std::array<int, 4>> segments;
  for (const auto& s : stages.segments) segments.push_back({s.x1, s.y1, s.x2, s.y2});
  builder.AddFineRecord(ModelImageBuilder::PackRecord(ClassOf("十"), segments));
  const std::vector<uint8_t> bytes = builder.BuildBytes();
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace orvo::test
