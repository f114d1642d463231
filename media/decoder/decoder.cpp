// multab-decoder: decodes pictures with SDL_image for the image loader,
// each in a child of its own that can do no more than answer (decoder.h).

#include "decoder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "picture_reply.h"
#include "rights.h"
#include "sandbox.h"
#include "server.h"

#if defined(MULTAB_DECODER_MISBEHAVES)
// The tests' build only: what the decoder does at each step, by the bytes.
void Misbehave(const std::string& bytes, bool sandboxed);
#endif

namespace {

constexpr int kReaders = IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_TIF | IMG_INIT_WEBP;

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

// One picture, in a child forked from the server for it: the same steps
// as a one-shot decoder's, each before the picture's first byte is read.
[[noreturn]] void DecodeOnePicture(const char* ending) {
  using namespace multab_media;
  if (!DropRights()) AnswerErrorAndEnd(SDL_GetError());
  // Ends with the server; after the change of identity, which clears it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  CloseDescriptorsAbove(kDecoderReply);
  LowerLimits(kDecoderProcessorSeconds);
  std::optional<std::string> read = ReadAll(kDecoderInput);
  close(kDecoderInput);
  if (!read) AnswerErrorAndEnd("the decoder could not read the picture");
  const std::string& bytes = *read;
  // The readers that SDL_image loads when first asked: the server has
  // them loaded already, while it may still open files.
  IMG_Init(kReaders);
  if (!LimitAddressSpace(kDecoderBytes)) AnswerErrorAndEnd(SDL_GetError());
#if defined(MULTAB_DECODER_MISBEHAVES)
  Misbehave(bytes, false);
#endif
  if (!EnterSandbox(kDecoderReply)) AnswerErrorAndEnd(SDL_GetError());
#if defined(MULTAB_DECODER_MISBEHAVES)
  Misbehave(bytes, true);
#endif
  const char* typed = ending[0] != '\0' ? ending : nullptr;
  SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* image =
      source == nullptr ? nullptr : IMG_LoadTyped_RW(source, 1, const_cast<char*>(typed));
  _exit(SendReply(kDecoderReply, image) ? 0 : 1);
}

// The server's start ends with its error text on the caller's socket.
[[noreturn]] void RefuseToServe(const char* reason) {
  send(multab_media::kDecoderServerSocket, reason, std::strlen(reason), MSG_NOSIGNAL);
  _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace multab_media;
  if (argc < 2 || std::strcmp(argv[1], kServeArgument) != 0) {
    RefuseToServe("the decoder is started only as a server");
  }
  // First, for a start again undoes what comes before.
  if (!StartWithoutPersonalityFlags(argv)) RefuseToServe(SDL_GetError());
  if (!DropRights()) RefuseToServe(SDL_GetError());
  CloseDescriptorsAbove(kDecoderServerSocket);
  IMG_Init(kReaders);
  // Ended without exit's handlers, which nothing here needs: in a sanitizer
  // build, the leak check they run forks a helper while the caller may be
  // looking for processes left behind.
  _exit(Serve(kDecoderServerSocket, DecodeOnePicture));
}
