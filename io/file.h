// The platform layer under LOADFILE$ and SAVEFILE: opening, sizes and reads;
// resolving a name, replacing a file and writing it in place. On POSIX
// systems file_posix.cpp, resolve_posix.cpp, replace_posix.cpp and
// in_place_posix.cpp implement it (with linux.h for what Linux adds), on
// Windows file_windows.cpp; load_file.cpp and save_file.cpp hold what all
// platforms share.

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
// A save resolves the name once, then replaces the file with a complete new
// one, or writes into the file itself where a replace can't keep what the
// file is; save_file.cpp drives the three steps.

// What a step of a save came to.
enum class Result {
  kDone,     // the step is done
  kFailed,   // the save fails, as a plain write would: it returns false
  kInPlace,  // a replace can't keep what the file is: write into the file itself
  kAgain,    // what the name leads to changed meanwhile: start over
};

// What a file name leads to, held for the steps after Resolve.
struct Target {
  std::string name;     // the name as the caller gave it
  File folder;          // the folder that holds the entry, held open (POSIX)
  std::string entry;    // the entry's name in `folder` (Windows: the whole path)
  bool exists = false;  // false: no file yet, and a new one is made
  File file;            // the file, open for writing, where there is one
};

// Finds what `name` leads to: kDone where the file (or the new file that a
// plain write would make) can be replaced, kInPlace where it is written in
// place (a FIFO, a device, a file with more than one name...), kFailed
// where a plain write would be refused, kAgain where it changed meanwhile.
Result Resolve(const std::string& name, Target& target);

// Writes the text into a new file beside the target's, gives it what the old
// file has, and puts it in the old one's place complete. kInPlace where that
// can't be kept or the folder takes no new file; every failure removes what
// it made.
Result Replace(const Target& target, std::string_view text);

// Writes the text into the target's file itself (making it where there is
// none), as a plain write would, but with the room for it taken first: a
// full disk leaves a file's old text whole, another failure may leave part
// of the new one.
bool WriteInPlace(Target& target, std::string_view text);

}  // namespace multab_io

#endif  // MULTAB_IO_FILE_H
