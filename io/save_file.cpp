// SAVEFILE: a string value written to a file. A regular file is replaced
// only by a complete new one; what can't be replaced is written in place.

#include "file.h"
#include "multab.h"

namespace {

using multab_io::Outcome;
using multab_io::Target;

// How often a save starts over when what the name leads to keeps changing
// under it (other saves of the same name replacing it meanwhile).
constexpr int kAttempts = 8;

// Writes the text into a new file and puts that in the target's place.
Outcome SaveBeside(const Target& target, std::string_view text) {
  multab_io::Temp temp;
  Outcome outcome = multab_io::MakeTemp(target, temp);
  if (outcome != Outcome::kDone) return outcome;
  if (!multab_io::WriteAll(temp.file.get(), text.data(), text.size())) {
    outcome = Outcome::kFailed;
  } else if (target.kind == Target::Kind::kRegular) {
    outcome = multab_io::KeepAttributes(target, temp);
  }
  if (outcome == Outcome::kDone) outcome = multab_io::Commit(target, temp);
  if (outcome != Outcome::kDone) multab_io::Discard(target, temp);
  return outcome;
}

}  // namespace

bool SAVEFILE(std::string_view text, std::string_view name) {
  const std::string file = multab_io::ZeroTerminated(name);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Target target = multab_io::OpenTarget(file.c_str());
    Outcome outcome = Outcome::kInPlace;
    switch (target.kind) {
      case Target::Kind::kRefused: return false;
      case Target::Kind::kMissing:
      case Target::Kind::kRegular: outcome = SaveBeside(target, text); break;
      case Target::Kind::kOther: break;
    }
    if (outcome == Outcome::kAgain) continue;
    if (outcome != Outcome::kInPlace) return outcome == Outcome::kDone;
    return multab_io::WriteInPlace(target, text.data(), text.size());
  }
  return false;
}
