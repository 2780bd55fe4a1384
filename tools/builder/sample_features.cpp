/*
 * Turns inks, real or synthesized, into a flat bank of training samples. ExtractSample runs the
 * recognition stages on one ink; ExtractInkSamples and MakeSamples call it inside RunJobs workers,
 * each job filling its own SampleBank. Since a job's result must be a byte string, the banks
 * travel through Serialize and Deserialize and are appended in job order, which keeps the samples
 * in input order for any number of workers.
 */
#include "builder/sample_features.h"

#include <cstring>
#include <stdexcept>

#include "builder/process_pool.h"
#include "builder/progress.h"

#include "coarse/peripheral_features.h"
#include "core/alloc.h"
#include "core/ink_preparation.h"
#include "fine/segment_record.h"

namespace orvo::tools {

namespace {

// Writes the low byte first whatever the host's byte order, matching GetU32.
void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetU32(const std::string& in, size_t* pos) {
  if (*pos + 4 > in.size()) throw std::runtime_error("truncated sample data");
  uint32_t v = 0;
  // The step through uint8_t prevents a negative char from being sign-extended over the higher
  // bytes.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(in[*pos + i])) << (8 * i);
  *pos += 4;
  return v;
}

}  // namespace

void SampleBank::Add(int32_t sampleSlot, const uint8_t* sampleFeatures,
                     const std::vector<uint8_t>& record) {
  slot.push_back(sampleSlot);
  features.insert(features.end(), sampleFeatures, sampleFeatures + kFeatureCount);
  records.insert(records.end(), record.begin(), record.end());
  // recordStart begins with 0 and gains each record's end, so it has one entry more than slot:
  // records of 18 and 24 bytes give 0, 18, 42.
  recordStart.push_back(static_cast<int64_t>(records.size()));
}

void SampleBank::Append(const SampleBank& other) {
  // Taken before the insert below, since the other bank's offsets are shifted by the old size.
  const int64_t base = static_cast<int64_t>(records.size());
  slot.insert(slot.end(), other.slot.begin(), other.slot.end());
  features.insert(features.end(), other.features.begin(), other.features.end());
  records.insert(records.end(), other.records.begin(), other.records.end());
  // The other bank's leading 0 is skipped, as this bank's last entry already marks that place.
  // With base 42, offsets 0, 18 add just 60.
  for (size_t i = 1; i < other.recordStart.size(); ++i) recordStart.push_back(base + other.recordStart[i]);
}

std::string SampleBank::Serialize() const {
  std::string out;
  // Both counts lead so that Deserialize can work out the length of every later section. Offsets
  // take 32 bits, so a bank passed this way must hold less than 4 GiB of records.
  PutU32(&out, static_cast<uint32_t>(slot.size()));
  PutU32(&out, static_cast<uint32_t>(records.size()));
  for (int32_t s : slot) PutU32(&out, static_cast<uint32_t>(s));
  for (size_t i = 1; i < recordStart.size(); ++i) PutU32(&out, static_cast<uint32_t>(recordStart[i]));
  out.append(reinterpret_cast<const char*>(features.data()), features.size());
  out.append(reinterpret_cast<const char*>(records.data()), records.size());
  return out;
}

SampleBank SampleBank::Deserialize(const std::string& bytes) {
  SampleBank bank;
  size_t pos = 0;
  const uint32_t count = GetU32(bytes, &pos);
  const uint32_t recordBytes = GetU32(bytes, &pos);
  bank.slot.resize(count);
  for (uint32_t i = 0; i < count; ++i) bank.slot[i] = static_cast<int32_t>(GetU32(bytes, &pos));
  // The leading 0 is not in the stream; a new bank already has it.
  for (uint32_t i = 0; i < count; ++i) bank.recordStart.push_back(GetU32(bytes, &pos));
  const size_t featureBytes = static_cast<size_t>(count) * kFeatureCount;
  // The sizes must match exactly, so surplus bytes are rejected as well as missing ones.
  if (pos + featureBytes + recordBytes != bytes.size()) throw std::runtime_error("truncated sample data");
  bank.features.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                       bytes.begin() + static_cast<std::ptrdiff_t>(pos + featureBytes));
  pos += featureBytes;
  bank.records.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
  return bank;
}

// With perClass 10 and smallGroupFactor 3, a digit gets 30 samples and a Chinese class 10.
int SampleRecipe::SamplesOf(const RepertoireEntry& entry) const {
  const bool small = entry.group != Group::kGb1 && entry.group != Group::kGb2;
  return small ? perClass * smallGroupFactor : perClass;
}

const SynthParams& SampleRecipe::ParamsOf(const RepertoireEntry& entry, int i) const {
  // With four settings and one sample per class, slots 5 and 6 use settings 1 and 2; without the
  // slot term both would use setting 0.
  const size_t k = static_cast<size_t>(i) + (spreadOverSlots ? static_cast<size_t>(entry.slot) : 0);
  const bool chinese = entry.group == Group::kGb1 || entry.group == Group::kGb2;
  const std::vector<SynthParams>& list = chinese && !chineseParams.empty() ? chineseParams : params;
  return list[k % list.size()];
}

// On false, features and record are left as they were, so callers must skip the sample.
bool ExtractSample(const Ink& ink, int16_t classIndex, uint8_t features[kFeatureCount],
                   std::vector<uint8_t>* record) {
  const std::vector<OrvoInkPoint> words = ToInkWords(ink);
  InkPoint* working = nullptr;
  if (!PrepareInk(words.data(), &working)) return false;
  PeripheralFeatures peripheral;
  ComputePeripheralFeatures(working, &peripheral);
  for (int i = 0; i < kFeatureCount; ++i) {
    // Counts are 16-bit but stored as bytes, so they are clamped: 300 becomes 255 instead of
    // wrapping to 44.
    const int16_t c = peripheral.count[i];
    features[i] = static_cast<uint8_t>(c < 0 ? 0 : (c > 255 ? 255 : c));
  }
  // The segment stages rewrite the ink, so they get a copy.
  size_t length = 0;
  while (!IsInkEnd(working[length])) ++length;
  // The copy includes the end marker, which the length does not count, and must be made before the
  // original is released.
  std::vector<InkPoint> copy(working, working + length + 1);
  Release(working);
  // Being shared by all calls, the set rules out calling this from several threads at once; forked
  // workers each have their own.
  static SegmentSet set;  // large; one per process is enough
  BuildSegmentSet(&set, classIndex, copy.data());
  // The size depends on endCount, so the record can be sized only after the set is built.
  record->assign(static_cast<size_t>(SegmentRecordSize(set.endCount)), 0);
  PackSegmentRecord(record->data(), &set, 0);
  return true;
}

SampleBank ExtractInkSamples(const std::vector<TrainingInk>& inks, const Repertoire& full,
                             const std::vector<bool>& slots, int workers, int64_t* left) {
  constexpr size_t kInksPerJob = 256;
  // Rounds up, so a partly filled last job is kept: 600 inks make 3 jobs, the last with 88.
  const int jobs = static_cast<int>((inks.size() + kInksPerJob - 1) / kInksPerJob);
  std::vector<std::string> parts = RunJobs(jobs, workers, [&](int job) {
    SampleBank bank;
    uint8_t features[kFeatureCount];
    std::vector<uint8_t> record;
    const size_t first = static_cast<size_t>(job) * kInksPerJob;
    for (size_t i = first; i < std::min(inks.size(), first + kInksPerJob); ++i) {
      const int32_t slot = inks[i].slot;
      // The range is tested before slots is indexed. Skipped inks need no counter, as the caller's
      // figure is the inks given minus the samples kept.
      if (slot < 0 || static_cast<size_t>(slot) >= slots.size() || !slots[static_cast<size_t>(slot)]) continue;
      if (!ExtractSample(inks[i].ink, full.entries[static_cast<size_t>(slot)].classIndex, features, &record))
        continue;
      bank.Add(slot, features, record);
    }
    return bank.Serialize();
  });
  SampleBank all;
  for (const std::string& part : parts) all.Append(SampleBank::Deserialize(part));
  *left = static_cast<int64_t>(inks.size()) - all.size();
  return all;
}

SampleBank MakeSamples(const std::vector<const RepertoireEntry*>& entries, const SampleRecipe& recipe,
                       int workers, const std::string& progressLabel, bool quiet) {
  // ParamsOf takes a remainder by the list's size, so an empty list would divide by zero.
  if (recipe.params.empty()) throw std::invalid_argument("no synthesis parameters");
  // Jobs of a few classes each keep the pipe traffic coarse.
  constexpr int kClassesPerJob = 8;
  const int jobs = static_cast<int>((entries.size() + kClassesPerJob - 1) / kClassesPerJob);
  // The bar counts jobs, not samples, and is advanced by the parent as results arrive.
  Progress progress(progressLabel, jobs, quiet);
  std::vector<std::string> parts = RunJobs(
      jobs, workers,
      [&](int job) {
        SampleBank bank;
        uint8_t features[kFeatureCount];
        std::vector<uint8_t> record;
        const size_t first = static_cast<size_t>(job) * kClassesPerJob;
        const size_t last = std::min(entries.size(), first + kClassesPerJob);
        for (size_t e = first; e < last; ++e) {
          const RepertoireEntry& entry = *entries[e];
          const int count = recipe.SamplesOf(entry);
          for (int i = 0; i < count; ++i) {
            const SynthParams& params = recipe.ParamsOf(entry, i);
            // count / perClass is 1, or smallGroupFactor for small groups, and scales the start
            // index to match. With factor 3 and perClass 50, firstIndex 100 covers 300 to 449 and
            // firstIndex 150 starts at 450, so the runs share no index. A perClass of 0 never
            // reaches the division, because count is then 0.
            const uint64_t seed =
                SampleSeed(recipe.seed, entry.slot, recipe.firstIndex * (count / recipe.perClass) + i);
            const Ink ink = SynthesizeEntry(entry, params, seed, recipe.skeletons);
            // A refused ink is not replaced, so a slot may end up with fewer samples than
            // SamplesOf says.
            if (!ExtractSample(ink, entry.classIndex, features, &record)) continue;
            bank.Add(entry.slot, features, record);
          }
        }
        return bank.Serialize();
      },
      &progress);
  SampleBank all;
  for (int job = 0; job < jobs; ++job) all.Append(SampleBank::Deserialize(parts[static_cast<size_t>(job)]));
  progress.Finish();
  return all;
}

}  // namespace orvo::tools
