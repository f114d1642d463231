// Linux's calls on how a file's data reaches the disk: room reserved before
// a write in place.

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

}  // namespace multab_io
