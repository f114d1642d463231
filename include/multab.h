// multab.h: the public interface of multab.
//
// Two libraries sit behind this header:
//
//   multab::basic  string functions with BASIC-style names and whole-file
//                  load and save. Needs nothing but the C++ standard library.
//   multab::media  the frame pacer, the image loader and the shared text
//                  buffer of the window program. Needs SDL 1.2 and SDL_image.
//
// The header itself never includes SDL, so a program that only wants the
// string functions compiles and links without it.
//
// Conventions of the whole library:
//   - A string value is a std::string of bytes: lengths and positions count
//     bytes from 0, and a zero byte is an ordinary byte.
//   - Functions take their strings by value and return a new value; the
//     caller's string never changes.
//   - Functions whose result is a string end in `$`, which GCC and Clang
//     accept in identifiers.
//   - Nothing keeps state between calls, except the media helpers, whose
//     state is in the globals below. None of them is thread-safe.

#ifndef MULTAB_H
#define MULTAB_H

#include <cstdint>
#include <string>

struct SDL_Surface;

#if defined(__GNUC__)
#define MULTAB_PRINTF_LIKE(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define MULTAB_PRINTF_LIKE(fmt, first)
#endif

// ---------------------------------------------------------------------------
// Window program
// ---------------------------------------------------------------------------

// The window program's entry function. SDL's start-up code calls it where
// SDL supplies one; elsewhere `main` calls it. The arguments are ignored.
// Returns 0 once the user has pressed Escape or closed the window.
extern "C" int SDL_main(int argc, char** argv);

// ---------------------------------------------------------------------------
// Media helpers (multab::media)
// ---------------------------------------------------------------------------

// Frames a second that the pacer allows; read by FPS_Initialize only.
extern int32_t FPS;

// Milliseconds a frame: 1000 / FPS, set by FPS_Initialize.
extern int32_t interval;

// SDL tick before which the next frame may not begin; 0 means "no deadline".
extern uint32_t NextTick;

// The text last formatted by txtIt, zero-terminated.
extern char string[128];

// Starts the frame pacer afresh: the next FPS_Fn returns at once, and each
// one after it waits until `interval` ms have passed since the one before.
// FPS must be at least 1.
//
// Example:
//   FPS_Initialize();
//   while (running) { draw(); SDL_Flip(screen); FPS_Fn(); }
void FPS_Initialize();

// Call once a frame, after it has been shown: sleeps until `interval` ms
// have passed since the previous call returned. A frame that took longer
// gets no wait, and the lost time is not made up. Never sleeps longer than
// `interval`, across the wrap of SDL's 32-bit tick clock too.
void FPS_Fn();

// Loads a picture with SDL_image and converts it to the display's format.
// With `colorKey`, pixels of the colour (red, green, blue), each cut to its
// low 8 bits, become transparent. A `translucency` t other than 0 sets the
// surface alpha to the low 8 bits of 255 - t (100 gives 155, 255 gives 0).
// Call after SDL_SetVideoMode. Returns a surface the caller frees with
// SDL_FreeSurface, or null: a file that can't be loaded also writes
// "Missing image <file> : <SDL error>" to standard error.
//
// Example:
//   SDL_Surface* ghost = ImgLoader("ghost.png", true, 255, 0, 255, 128);
SDL_Surface* ImgLoader(const char* file, bool colorKey, int red, int green, int blue,
                       int translucency);

// ImgLoader(file, true, 0, 0, 0, 0): black is transparent.
//
// Example:
//   SDL_Surface* icon = ImgLoader("./anim/icon.gif");
SDL_Surface* ImgLoader(const char* file);

// ImgLoader(file, true, 255, 255, 255, 0): white is transparent, whatever
// `flag` says; the second argument only selects this overload.
//
// Example:
//   SDL_Surface* sprite = ImgLoader("sprite.bmp", true);
SDL_Surface* ImgLoader(const char* file, bool flag);

// Formats like printf into `string`, replacing what was there. Text past
// 127 bytes is cut off, so `string` always stays zero-terminated.
//
// Example:
//   txtIt("%2d", 7);  // string holds " 7"
void txtIt(const char* format, ...) MULTAB_PRINTF_LIKE(1, 2);

#endif  // MULTAB_H
