// Where the window program finds its font and icon: the working directory
// first, then the data folder beside its own executable (so that an install
// tree works wherever it was put or moved), then the data folder that the
// build was configured with.

#ifndef MULTAB_APP_DATA_DIRS_H
#define MULTAB_APP_DATA_DIRS_H

#include <string>
#include <vector>

// The asset files, each relative to a data folder.
constexpr char kFontFile[] = "font/cour.ttf";
constexpr char kIconFile[] = "anim/icon.gif";
constexpr char kWorkingDir[] = ".";

// The folders to look in, in order: kWorkingDir, then `fromProgram` taken
// from the folder of the running executable (where the system tells it:
// /proc/self/exe on Linux; an empty `fromProgram` leaves this one out), then
// `configured`. A folder already in the list is not added again.
// Example: DataDirs("../share/multab", "/usr/local/share/multab"), in a
// program started as /opt/multab/bin/multab, gives
//   {".", "/opt/multab/share/multab", "/usr/local/share/multab"}.
std::vector<std::string> DataDirs(const std::string& fromProgram, const std::string& configured);

// The path of `file` in the first of `dirs` where it opens for reading; the
// working directory's path when none has it, so that a failure names the
// usual place. Example: FindAsset({"."}, kIconFile) is "./anim/icon.gif".
std::string FindAsset(const std::vector<std::string>& dirs, const char* file);

// Every place that FindAsset looks in, for a message.
// Example: "./font/cour.ttf or /usr/share/multab/font/cour.ttf".
std::string AssetPlaces(const std::vector<std::string>& dirs, const char* file);

#endif  // MULTAB_APP_DATA_DIRS_H
