// The decoder as a server: started once for a caller, it forks a fresh
// child for each picture that the caller sends, which decodes it as the
// one-shot decoder would (decoder.h), and tells the caller how that child
// ended. It never reads a picture's bytes itself.

#ifndef MULTAB_MEDIA_DECODER_SERVER_H
#define MULTAB_MEDIA_DECODER_SERVER_H

namespace multab_media {

// Decodes one picture in a child just forked from the server, with the
// picture at kDecoderInput and the reply's pipe at kDecoderReply; never
// returns.
using DecodeOne = void (*)(const char* ending);

// Serves the caller at `socket` until it closes its end or ends: the
// descriptors of each request placed where the decoder takes them, and
// `decode` run in a child forked for it; the child's end sent back and its
// deadline (kDecodeSeconds) kept. Returns the process's exit status.
int Serve(int socket, DecodeOne decode);

}  // namespace multab_media

#endif  // MULTAB_MEDIA_DECODER_SERVER_H
