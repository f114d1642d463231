// Where the window program finds its font and icon: the working directory
// first, then the data folder beside its own executable (so that an install
// tree works wherever it was put or moved), then the data folder that the
// build was configured with. Only files that the user could have put there
// are taken.

#ifndef MULTAB_APP_DATA_DIRS_H
#define MULTAB_APP_DATA_DIRS_H

#include <string>
#include <vector>

// The asset files, each relative to a data folder.
constexpr char kFontFile[] = "font/cour.ttf";
constexpr char kIconFile[] = "anim/icon.gif";
constexpr char kWorkingDir[] = ".";

// The folders to look in, in order: kWorkingDir, then `from_program` taken
// from the folder of the running executable (where the system tells it:
// /proc/self/exe on Linux; an empty `from_program` leaves this one out), then
// `configured`. A folder already in the list is not added again.
// Example: DataDirs("../share/multab", "/usr/local/share/multab"), in a
// program started as /opt/multab/bin/multab, gives
//   {".", "/opt/multab/share/multab", "/usr/local/share/multab"}.
std::vector<std::string> DataDirs(const std::string& from_program, const std::string& configured);

// The path of `file` in `dir`. Example: AssetIn(".", kIconFile) is
// "./anim/icon.gif".
std::string AssetIn(const std::string& dir, const char* file);

// Where an asset was found: `path` to open, or an empty `path` and in
// `missing` why the first place has none (such as "No such file or
// directory").
struct AssetPath {
  std::string path;
  std::string missing;
};

// The path of `file` in the first of `dirs` where it is a regular file that
// only the user or root could have put there, as OpenTrusted
// (internal/trust/trusted_file.h) judges it: the file and every folder on
// its way from the data folder on (from / for an absolute data folder), a
// symbolic link's target walked and judged the same way. Nothing is read,
// and nothing waits: a FIFO is turned away unopened. Each place that has
// `file` but is passed over gets a line on standard error that says why.
// Example: FindAsset({"."}, kIconFile).path is "./anim/icon.gif" in the
// user's own copy of the sources.
AssetPath FindAsset(const std::vector<std::string>& dirs, const char* file);

// Every place that FindAsset looks in, for a message.
// Example: "./font/cour.ttf or /usr/share/multab/font/cour.ttf".
std::string AssetPlaces(const std::vector<std::string>& dirs, const char* file);

#endif  // MULTAB_APP_DATA_DIRS_H
