// multab-decoder: decodes one picture with SDL_image for the image loader,
// in a process of its own that can do no more than answer (decoder.h).

#include "decoder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "picture_reply.h"
#include "rights.h"
#include "sandbox.h"

#if defined(MULTAB_DECODER_MISBEHAVES)
// The tests' build only: what the decoder does at each step, by the bytes.
void Misbehave(const std::string& bytes, bool sandboxed);
#endif

namespace {

// The picture's bytes, read to the end of `fd`.
std::optional<std::string> ReadAll(int fd) {
  std::string bytes;
  struct stat info = {};
  if (fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

[[noreturn]] void AnswerErrorAndEnd(const char* reason) {
  SDL_SetError("%s", reason);
  multab_media::SendReply(multab_media::kDecoderReply, nullptr);
  _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace multab_media;
  // First, for a start again undoes what comes before.
  if (!StartWithoutPersonalityFlags(argv)) AnswerErrorAndEnd(SDL_GetError());
  if (!DropRights()) AnswerErrorAndEnd(SDL_GetError());
  // Ends with the caller; after the change of identity, which clears it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  CloseDescriptorsAbove(kDecoderReply);
  LowerLimits(kDecoderProcessorSeconds);
  std::optional<std::string> read = ReadAll(kDecoderInput);
  close(kDecoderInput);
  if (!read) AnswerErrorAndEnd("the decoder could not read the picture");
  const std::string& bytes = *read;
  // The readers that SDL_image loads when first asked, loaded now, while
  // the process may still open files.
  IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_TIF | IMG_INIT_WEBP);
  if (!LimitAddressSpace(kDecoderBytes)) AnswerErrorAndEnd(SDL_GetError());
#if defined(MULTAB_DECODER_MISBEHAVES)
  Misbehave(bytes, false);
#endif
  if (!EnterSandbox(kDecoderReply)) AnswerErrorAndEnd(SDL_GetError());
#if defined(MULTAB_DECODER_MISBEHAVES)
  Misbehave(bytes, true);
#endif
  const char* ending = argc > 1 && argv[1][0] != '\0' ? argv[1] : nullptr;
  SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* image =
      source == nullptr ? nullptr : IMG_LoadTyped_RW(source, 1, const_cast<char*>(ending));
  _exit(SendReply(kDecoderReply, image) ? 0 : 1);
}
