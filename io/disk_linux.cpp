// Linux's calls on how a file's data reaches the disk: room reserved before
// a write in place, and the writing out of a new file started before the
// rename that puts it in place.

#include <errno.h>
#include <fcntl.h>

#include <cstddef>

#include "linux.h"

namespace multab_io {

int ReserveRoom(int fd, size_t size) {
  int done = -1;
  // Past the end, the room stays outside the file until the text fills it.
  do done = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  while (done != 0 && errno == EINTR);
  return done;
}

void StartWritingOut(int fd) {
  // Only a start: nothing waits for the disk.
  static_cast<void>(sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0);
}

}  // namespace multab_io
