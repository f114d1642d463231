// The platform layer under LOADFILE$ and SAVEFILE: opening, sizes, reads,
// writes, temporary files and the replace of a file by another. One file per
// platform implements it (file_posix.cpp); load_file.cpp and save_file.cpp
// hold what all platforms share.

#ifndef MULTAB_IO_FILE_H
#define MULTAB_IO_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace multab_io {

// An open file of the platform's: a descriptor on POSIX, a HANDLE on
// Windows, held as an integer. kNoHandle where there is none.
using Handle = intptr_t;
constexpr Handle kNoHandle = -1;

// Closes `handle`; false if the platform reports an error then (some file
// systems report a failed write only when the file is closed).
bool CloseFile(Handle handle);

// Owns a handle and closes it however its scope ends.
class File {
 public:
  File() = default;
  explicit File(Handle handle) : handle_(handle) {}
  File(File&& other) noexcept : handle_(other.Release()) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.Release();
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  Handle get() const { return handle_; }
  bool is_open() const { return handle_ != kNoHandle; }
  Handle Release() {
    Handle handle = handle_;
    handle_ = kNoHandle;
    return handle;
  }
  // Closes the file now; false if that reported an error.
  bool Close() { return !is_open() || CloseFile(Release()); }

 private:
  Handle handle_ = kNoHandle;
};

// The name as the system takes it: up to its first zero byte.
inline std::string ZeroTerminated(std::string_view name) {
  return std::string(name.substr(0, name.find('\0')));
}

// --- Reading (LOADFILE$) ---------------------------------------------------

// Opens an existing file for reading; not open where that fails.
File OpenForReading(const char* name);

// True, with its size, where `file` is a regular file of a known size.
bool RegularFileSize(Handle file, uint64_t& size);

// Reads up to `count` bytes: fewer only at the end of the file. -1 on a
// read error.
int64_t ReadFully(Handle file, char* to, size_t count);

// Tells the platform that `size` bytes at `p` are about to be filled, so
// that it may map them in large pages. Only advice.
void AdviseLargeBuffer(char* p, size_t size);

// --- Saving (SAVEFILE) -----------------------------------------------------

// What a step of a save came to.
enum class Outcome {
  kDone,     // the step is done
  kFailed,   // the save fails: return false
  kInPlace,  // a replace can't be done here: write into the file itself
  kAgain,    // what the name leads to changed meanwhile: start over
};

// What a file name leads to, as opening it for writing finds it.
struct Target {
  enum class Kind {
    kRefused,  // the name can't be opened for writing: the save fails
    kMissing,  // no file yet: a new one is made
    kRegular,  // a regular file: replaced by a complete new one
    kOther,    // a FIFO, a device, a terminal, the process's own files: written in place
  };
  Kind kind = Kind::kRefused;
  File file;    // kOther, and kRegular where the platform keeps it: the file, open for writing
  File folder;  // kMissing and kRegular: the folder that holds the entry, where the platform opens
                // one
  std::string entry;  // the entry's name in `folder` (or its whole path where there is no folder)
  std::string name;   // the name as the caller gave it
};

// Finds what `name` leads to.
Target OpenTarget(const char* name);

// A new file for the text, in the target's folder, that takes the target's
// place once it is complete; `made` names what it made that a failure must
// remove (empty if nothing has a name yet).
struct Temp {
  File file;
  std::string made;
};
Outcome MakeTemp(const Target& target, Temp& temp);

// Writes all of the text; false on any error.
bool WriteAll(Handle file, const char* text, size_t size);

// Gives the new file what the target's file has that a write into it would
// keep: owner, group, permission bits and the rest that the platform keeps.
// kInPlace where that can't be kept.
Outcome KeepAttributes(const Target& target, const Temp& temp);

// Puts the complete new file in the target's place, over the old file or as
// a new entry where there was none, and closes it (before it takes the
// place, where the platform can, so that an error that the close reports
// leaves the old file).
Outcome Commit(const Target& target, Temp& temp);

// Removes what `temp` made, after a failure.
void Discard(const Target& target, Temp& temp);

// Writes the text into the target's file itself (making it where it is
// missing), as a plain write would; a failure may leave part of it.
bool WriteInPlace(Target& target, const char* text, size_t size);

}  // namespace multab_io

#endif  // MULTAB_IO_FILE_H
