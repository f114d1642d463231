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
//   - Functions behave as if they took their strings by value: they return
//     a new value and never change the caller's string. Strings that are
//     only read are taken as std::string_view, so that a call costs what it
//     reads and returns, not the size of its argument. A function that
//     returns a transformed copy of a string (LCASE$, UCASE$, MCASE$, the
//     trims, REVERSE$, REPLACE$) takes it as const std::string& and as
//     std::string&&; the second works in the moved-in buffer, so that
//     `s = UCASE$(std::move(s))` allocates nothing, and leaves the string
//     that was moved as any move does. Literals, char pointers and arrays
//     and std::string of every kind are accepted everywhere, a
//     std::string_view where the parameter is one.
//   - Functions whose result is a string end in `$`, which GCC and Clang
//     accept in identifiers.
//   - Errors: MID$ and RIGHT$ throw std::out_of_range for a start or count
//     that the string has no room for, ASC for a position outside the
//     string, SPACE$ and STRING$ for a negative count, CHR$ and STRING$ for
//     a code that is no byte and STRING$ for an empty string to repeat, and
//     INSTR, INSTRREV and LEN for a position or length that their 32-bit
//     result can't hold; REPLACE$, ENC$, SPLITPATH$ and LOADFILE$ throw
//     std::length_error, before anything is written, when the result would
//     be longer than a string can hold. Each message begins with the
//     function's name and gives the values as the caller passed them:
//     "RIGHT$: count 5 is larger than the string's 2 bytes". Beyond these,
//     only std::bad_alloc comes out, when memory runs out (and from SPACE$
//     and STRING$, std::string's own std::length_error where a string can't
//     be that long). A file that can't be read or written is told by
//     LOADFILE$'s and SAVEFILE's results.
//   - The string and file functions keep no state and may be called from any
//     thread. The media helpers keep theirs in the globals below and belong
//     to one thread.
//
// The media declarations (the globals `string`, FPS, interval and NextTick,
// the media functions and SDL_main) are there only where MULTAB_MEDIA is
// defined, which multab::media and `pkg-config multab-media` do. Everywhere
// else, a plain `c++ -std=c++17 app.cpp -lmultab_basic` included, the header
// declares the string and file functions alone, so that a program may say
// `using namespace std;` and then `string s;`.
//
// The header needs C++17; below it, the compilation stops with one line that
// says so. clang warns about `$` in names under -Wpedantic; the header turns
// that warning off for clang for the rest of the file that includes it,
// where the calls are, so that neither multab's CMake targets nor its .pc
// files carry a warning flag.

#ifndef MULTAB_H
#define MULTAB_H

#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
// Both stop the compilation here; after an #error the compiler would go on
// and report every line of the header and of the program that needs C++17.
// GCC ends the line with "No such file or directory", hence the last words.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpedantic"
#pragma clang diagnostic fatal "-W#warnings"
#warning "multab.h needs C++17 or later: compile with -std=c++17"
#else
#include "multab.h needs C++17 or later: compile with -std=c++17 (a deliberate stop, no file is missing)"
#endif
#endif

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#define MULTAB_VERSION_MAJOR 0
#define MULTAB_VERSION_MINOR 1
#define MULTAB_VERSION_PATCH 0
// 10000 * major + 100 * minor + patch: 0.1.0 is 100.
#define MULTAB_VERSION \
  (MULTAB_VERSION_MAJOR * 10000 + MULTAB_VERSION_MINOR * 100 + MULTAB_VERSION_PATCH)

// Marks what a shared build of the libraries exports; everything else in
// them is hidden. On Windows a DLL's own code exports these names
// (MULTAB_EXPORTS, which its build defines) and the code that uses it
// imports them (MULTAB_DLL, which its CMake target passes on); a static
// library marks nothing.
#if defined(_WIN32)
#if defined(MULTAB_EXPORTS)
#define MULTAB_API __declspec(dllexport)
#elif defined(MULTAB_DLL)
#define MULTAB_API __declspec(dllimport)
#else
#define MULTAB_API
#endif
#elif defined(__GNUC__)
#define MULTAB_API __attribute__((visibility("default")))
#else
#define MULTAB_API
#endif

#if defined(__GNUC__)
#define MULTAB_PRINTF_LIKE(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define MULTAB_PRINTF_LIKE(fmt, first)
#endif

// ---------------------------------------------------------------------------
// Slicing, search and replace (multab::basic)
// ---------------------------------------------------------------------------
//
// Counts and start positions are 32-bit signed. A negative one is widened
// with its sign and read as unsigned, so a negative count means "everything
// to the end" and a negative start lies beyond any length.

// The first `count` bytes of `s`; all of `s` if `count` is at least its
// length or negative. Never throws.
//
// Example:
//   LEFT$("abcdef", 3) == "abc";  LEFT$("abcdef", -1) == "abcdef"
inline std::string LEFT$(std::string_view s, int32_t count);

// `count` bytes of `s` from position `start` (counted from 0), or as many as
// there are. A start equal to the length gives "". Throws std::out_of_range
// when `start` is beyond the length or negative.
//
// Example:
//   MID$("abcdef", 1, 2) == "bc";  MID$("abcdef", 2, -1) == "cdef"
//   MID$("abcdef", 7, 1) throws "MID$: start 7 is past the end of the string's 6 bytes"
inline std::string MID$(std::string_view s, int32_t start, int32_t count);

// The last `count` bytes of `s`. Unlike LEFT$, throws std::out_of_range when
// `count` is larger than the length or negative.
//
// Example:
//   RIGHT$("abcdef", 2) == "ef"
//   RIGHT$("abcdef", 7) throws "RIGHT$: count 7 is larger than the string's 6 bytes"
inline std::string RIGHT$(std::string_view s, int32_t count);

// The bytes of `s` in reverse order (byte by byte, so a multi-byte
// character comes out with its bytes reversed).
//
// Example:
//   REVERSE$("abc") == "cba"
MULTAB_API std::string REVERSE$(const std::string& s);
MULTAB_API std::string REVERSE$(std::string&& s);

// The position of the first `t` in `s` that starts at or after `start`, or
// -1 if there is none. Returns 0, indistinguishable from a match at 0, when
// `s` or `t` is empty or `start` is beyond the length of `s`. Bytes are
// compared exactly. The search is linear in the worst case. Throws
// std::out_of_range for a match past INT32_MAX, a position that the result
// cannot hold (`s` longer than 2 GiB).
//
// Example:
//   INSTR("hello world", "o", 5) == 7;  INSTR("hello world", "xyz", 0) == -1
inline int32_t INSTR(std::string_view s, std::string_view t, uint64_t start);

// The position of the last `t` in `s` that starts at or before `start`, or
// -1 if there is none, also for a negative `start` and for a `t` longer
// than `s`. A `start` past the end searches all of `s`, as the form without
// one does. An empty `t` is found at `start`, or at the length of `s` for a
// `start` past it, as "" is found before every byte and after the last.
// Bytes are compared exactly; the worst case (many near matches) costs the
// length of `s` times that of `t`. Throws std::out_of_range for a match past
// INT32_MAX, as INSTR does.
//
// Example:
//   INSTRREV("a/b/c", "/") == 3;  INSTRREV("a/b/c", "/", 2) == 1;  INSTRREV("a/b/c", "/", 0) == -1
//   for (int32_t p = INSTRREV(s, ";"); p >= 0; p = INSTRREV(s, ";", p - 1)) { ... }
MULTAB_API int32_t INSTRREV(std::string_view s, std::string_view t);
MULTAB_API int32_t INSTRREV(std::string_view s, std::string_view t, int64_t start);

// `text` with every occurrence of `search` replaced by `replacement`, left to
// right, without overlaps; replaced text is not searched again. An empty
// `search` returns `text` unchanged. Linear in the length of the result.
// Throws std::length_error, before anything is written, when the result
// would be longer than a string can hold.
//
// Example:
//   REPLACE$("a-b-c", "-", "+") == "a+b+c";  REPLACE$("aaa", "aa", "b") == "ba"
MULTAB_API std::string REPLACE$(const std::string& text, std::string_view search,
                                std::string_view replacement);
MULTAB_API std::string REPLACE$(std::string&& text, std::string_view search,
                                std::string_view replacement);

// The decimal number at the start of `s`, like atoi in the "C" locale:
// leading white space, one optional sign, then digits up to the first other
// byte. 0 if there are no digits. Out-of-range numbers saturate to
// INT32_MAX or INT32_MIN.
//
// Example:
//   VAL("  -17xyz") == -17;  VAL("0x1A") == 0;  VAL("99999999999") == 2147483647
MULTAB_API int32_t VAL(std::string_view s);

// ---------------------------------------------------------------------------
// Lines (multab::basic)
// ---------------------------------------------------------------------------

namespace multab_detail {
template <typename Text>
class Lines;
}  // namespace multab_detail

// The lines of `text`, for a range-for, each a std::string_view without its
// line feed and without one carriage return at its end, so that LF and CR LF
// text give the same lines; a carriage return anywhere else stays. The last
// line counts whether or not a line feed ends it, and nothing after a final
// line feed is a line: "" has no lines, "\n" one empty line. Hold the range
// by `auto`; its type is no part of the interface.
//
// A std::string passed as a temporary or by std::move (LOADFILE$'s result)
// is moved into the range, which keeps it as long as the range lives, for a
// whole range-for; any other text is viewed where it lies, without a copy,
// and must outlive the range.
//
// Example:
//   for (std::string_view line : LINES(LOADFILE$("orders.txt"))) PRINT(line);
//   LINES("a\r\nb\n\nc") gives "a", "b", "" and "c";  LINES("a\n") gives "a"
inline multab_detail::Lines<std::string_view> LINES(std::string_view text);
inline multab_detail::Lines<std::string_view> LINES(const char* text);
inline multab_detail::Lines<std::string> LINES(std::string&& text);

// ---------------------------------------------------------------------------
// Numbers as text (multab::basic)
// ---------------------------------------------------------------------------

namespace multab_detail {
// Every integer type but bool, which BASIC has no numbers of.
template <typename T>
using IfInteger = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int>;
}  // namespace multab_detail

// `n` in decimal after a space, or after "-" where it is negative, as
// BASIC's STR$ writes it. Takes every integer type but bool.
//
// Example:
//   STR$(42) == " 42";  STR$(-17) == "-17";  STR$(0) == " 0"
template <typename Integer, multab_detail::IfInteger<Integer> = 0>
inline std::string STR$(Integer n);

// `x` as the shortest decimal text that reads back as the same double, or
// for a float as the same float (std::to_chars): fixed or with an exponent,
// whichever is shorter, and a whole number written fixed in its exact
// digits. A space goes before it, or "-" where it is negative; -0 gives
// " 0", the infinities " inf" and "-inf", a NaN " nan". QBasic prints
// single precision in 7 digits and drops a leading 0, so STR$(0.1) is " .1"
// there and " 0.1" here, STR$(1.0 / 3) " .3333333" there and
// " 0.3333333333333333" here (" 0.33333334" for a float); its exponent is
// "E+16" (single) or "D+16" (double), here "e+16", and comes where it is
// shorter: STR$(1e6) is " 1000000" there, " 1e+06" here. STR$ of an
// integer type prints every digit.
//
// Example:
//   STR$(2.5) == " 2.5";  STR$(-0.1) == "-0.1";  STR$(0.1f) == " 0.1";  STR$(1e16) == " 1e+16"
MULTAB_API std::string STR$(double x);
MULTAB_API std::string STR$(float x);

// `n` in hexadecimal with capital letters, or in octal, without leading
// zeros. A negative `n` is written in the two's complement of its type's
// width, as BASIC prints it: 8 hex digits for an int32_t (QBasic's LONG),
// 16 for an int64_t, 4 for an int16_t (QBasic's INTEGER). Takes every
// integer type but bool.
//
// Example:
//   HEX$(255) == "FF";  HEX$(-1) == "FFFFFFFF";  HEX$(int16_t{-1}) == "FFFF"
//   OCT$(8) == "10";  OCT$(-1) == "37777777777"
template <typename Integer, multab_detail::IfInteger<Integer> = 0>
inline std::string HEX$(Integer n);
template <typename Integer, multab_detail::IfInteger<Integer> = 0>
inline std::string OCT$(Integer n);

// ---------------------------------------------------------------------------
// Characters (multab::basic)
// ---------------------------------------------------------------------------

// The one byte `code`. Throws std::out_of_range for a code outside 0 to 255.
//
// Example:
//   CHR$(65) == "A";  CHR$(0) == std::string(1, '\0')
//   CHR$(256) throws "CHR$: code 256 is larger than 255"
MULTAB_API std::string CHR$(int32_t code);

// The byte of `s` at `position` (from 0), or its first byte, as a number
// from 0 to 255. Throws std::out_of_range for a position outside `s`, and
// so for any `s` that is empty.
//
// Example:
//   ASC("A") == 65;  ASC("\xe9") == 233;  ASC("abc", 2) == 99
//   ASC("abc", 3) throws "ASC: position 3 is past the last of the string's 3 bytes"
MULTAB_API int32_t ASC(std::string_view s);
MULTAB_API int32_t ASC(std::string_view s, int32_t position);

// `count` spaces. Throws std::out_of_range for a negative count.
//
// Example:
//   SPACE$(3) == "   ";  SPACE$(0) == ""
MULTAB_API std::string SPACE$(int32_t count);

// `count` times the byte `code` (0 to 255), or the first byte of `s`.
// Throws std::out_of_range for a negative count, a code outside 0 to 255,
// or an empty `s`.
//
// Example:
//   STRING$(3, 42) == "***";  STRING$(3, '-') == "---";  STRING$(2, "ab") == "aa"
//   STRING$(2, "") throws "STRING$: the string to repeat is empty"
MULTAB_API std::string STRING$(int32_t count, int32_t code);
MULTAB_API std::string STRING$(int32_t count, std::string_view s);

// The length of `s` in bytes. Throws std::out_of_range for a length past
// INT32_MAX, which the result can't hold (`s` longer than 2 GiB), as INSTR
// does for a position.
//
// Example:
//   LEN("abc") == 3;  LEN("") == 0;  LEN("a\0b"s) == 3
inline int32_t LEN(std::string_view s);

// ---------------------------------------------------------------------------
// Trimming (multab::basic)
// ---------------------------------------------------------------------------
//
// White space is the six bytes tab, line feed, vertical tab, form feed,
// carriage return and space; nothing else, whatever the locale.

// `s` without its leading white space.
//
// Example:
//   LTRIM$("  a  b  ") == "a  b  "
MULTAB_API std::string LTRIM$(const std::string& s);
MULTAB_API std::string LTRIM$(std::string&& s);

// `s` without its trailing white space.
//
// Example:
//   RTRIM$("  a  b  ") == "  a  b"
MULTAB_API std::string RTRIM$(const std::string& s);
MULTAB_API std::string RTRIM$(std::string&& s);

// `s` without its leading and trailing white space.
//
// Example:
//   TRIM$("\t x \r\n") == "x"
MULTAB_API std::string TRIM$(const std::string& s);
MULTAB_API std::string TRIM$(std::string&& s);

// ---------------------------------------------------------------------------
// Case conversion (multab::basic)
// ---------------------------------------------------------------------------
//
// Only the ASCII letters A-Z and a-z change; every other byte, those from
// 0x80 up included, stays as it is. The length never changes.

// `s` with A-Z turned into a-z.
//
// Example:
//   LCASE$("Hello, WORLD! 123") == "hello, world! 123"
MULTAB_API std::string LCASE$(const std::string& s);
MULTAB_API std::string LCASE$(std::string&& s);

// `s` with a-z turned into A-Z.
//
// Example:
//   UCASE$("Hello, WORLD! 123") == "HELLO, WORLD! 123"
MULTAB_API std::string UCASE$(const std::string& s);
MULTAB_API std::string UCASE$(std::string&& s);

// `s` in lower case but for the first letter of every word. Words are
// separated by white space and ASCII punctuation only, the apostrophe and
// the hyphen included; digits and bytes from 0x80 up neither separate words
// nor take the capital.
//
// Example:
//   MCASE$("o'neil-smith") == "O'Neil-Smith";  MCASE$("1st place") == "1St Place"
MULTAB_API std::string MCASE$(const std::string& s);
MULTAB_API std::string MCASE$(std::string&& s);

// ---------------------------------------------------------------------------
// Quoting (multab::basic)
// ---------------------------------------------------------------------------

// `s` between the byte `open` and the byte `close`; of each code only the
// low 8 bits are used. The result is always two bytes longer than `s`.
//
// Example:
//   ENC$("abc", 40, 41) == "(abc)";  ENC$("x", 290, 34) == "\"x\""
MULTAB_API std::string ENC$(std::string_view s, int32_t open, int32_t close);

// ---------------------------------------------------------------------------
// Path splitting (multab::basic)
// ---------------------------------------------------------------------------

// The modes of SPLITPATH$.
constexpr int32_t SPLITPATH_DIRECTORY = 4;            // before the last "/"
constexpr int32_t SPLITPATH_NAME = 8;                 // after it, without the extension
constexpr int32_t SPLITPATH_DIRECTORY_AND_NAME = 12;  // the two joined by "/"
constexpr int32_t SPLITPATH_EXTENSION = 16;           // after the last "."

// One piece of `path`, by `mode`; "" for any other mode. "/" is the only
// separator and "." the only extension mark, each found by its last
// occurrence in the whole path. A path without "/" is all name, its
// extension included, and the last "." may lie in a directory name.
// Never touches the file system.
//
// Example:
//   SPLITPATH$("/usr/local/file.tar.gz", SPLITPATH_DIRECTORY) == "/usr/local"
//   SPLITPATH$("/usr/local/file.tar.gz", SPLITPATH_NAME) == "file.tar"
//   SPLITPATH$("/usr/local/file.tar.gz", SPLITPATH_EXTENSION) == "gz"
//   SPLITPATH$("file.txt", SPLITPATH_NAME) == "file.txt"
//   SPLITPATH$("file", SPLITPATH_DIRECTORY_AND_NAME) == "/file"
//   SPLITPATH$("a.b/c", SPLITPATH_EXTENSION) == "b/c"
MULTAB_API std::string SPLITPATH$(std::string_view path, int32_t mode);

// ---------------------------------------------------------------------------
// Console output and whole files (multab::basic)
// ---------------------------------------------------------------------------
//
// File names are used as they are, relative to the working directory; a
// name ends at its first zero byte. No byte is translated on reading or
// writing.

// The line end that LOADFILE$ puts after every line: "\n".
extern MULTAB_API const char LF[2];

// Writes `text`, zero bytes included, and one line feed to standard output,
// and flushes it.
//
// Example:
//   PRINT("abc");  // standard output gets "abc\n"
MULTAB_API void PRINT(std::string_view text);

// The whole file, each line followed by exactly one line feed: a file that
// ends with a line feed comes back as it is, one whose last line has none
// gets one added, and an empty file gives "". Carriage returns and zero
// bytes are kept. If the file can't be opened or read (missing, no
// permission, a folder), prints "Error opening file" through PRINT and
// returns "ERROR".
// A file larger than memory throws std::bad_alloc (std::length_error past
// the largest string), as building any string that large does. A FIFO is
// read once a writer has opened it: until then the call waits, through
// signals that interrupt the wait.
//
// Example:
//   SAVEFILE("a\nb", "notes.txt");
//   LOADFILE$("notes.txt") == "a\nb\n"
MULTAB_API std::string LOADFILE$(std::string_view name);

// Replaces the file's whole text with `text`, byte for byte; the old text
// stays until the new one is complete, or the file is written in place where a
// replace can't keep it. A missing file is made, and appears only complete.
// Returns true when every byte was written and the file closed cleanly; false
// otherwise (a missing folder, no permission, a full disk), and a failed
// replace leaves the old file as it was. Prints nothing and throws nothing.
//
// The name is opened as a plain write opens it, so the system's rules hold as
// they would: links are followed exactly where open() follows them, and refused
// where it refuses them (Linux's fs.protected_symlinks, protected_regular and
// protected_fifos); a file that the process may not write is not saved, though
// its folder would let it be replaced. A name that is a symlink stays one, and
// the file it leads to gets the text.
//
// A replace writes the text into a new file in the same folder, which takes the
// old one's place only once it is complete and only where the name still leads
// there; saves of one name at the same time leave one save's whole text. On
// Windows the new file has the old one's access list from its making.
//
// A process killed during a replace (kill -9, a crash) leaves the name with the
// old text or the new one, never a mix (a write in place may be cut short), but
// it may leave the new file beside it under a hidden name, ".NAME.xxxxxxxx".
// On Linux the new file has no name
// while it is written (O_TMPFILE): a new file is named by its own name, and
// leaves nothing; one that replaces a file takes the hidden name only for the
// two calls that name it and rename it over the old one, the disk's writing
// started before. Killed at a random moment in a loop of saves on ext4, 1-4 %
// of kills left a hidden name (bench/save_kill_bench.sh: 3-12 of 300 kills for
// texts of 100 bytes to 1 MiB), and none a damaged file. Where the file system
// makes no unnamed file (on Linux, some network and FUSE file systems, or
// without /proc; elsewhere always) the hidden name is there for the whole
// save, and a kill at any moment of it leaves it.
//
// The new file keeps the old one's owner, group and permission bits; on Linux
// also the ACL and every other extended attribute that the process can read,
// except the file capabilities (security.capability), which any write removes
// (a save by another user than root loses the trusted.* attributes, which only
// root can read), and the inode flags that chattr sets for how a file is
// handled (A, c, C, d, j, m, s, S, t, u, x).
//
// The file is written in place, as a plain write would, where a replace can't
// keep what it has. The room for the new text is taken first, so a full disk
// or a quota leaves the old text whole and the save returns false; another
// failure (an I/O error) may leave part of the text. That is
//   - the owner or the group, which the process may not give to a new file (a
//     file of another user, a group the saver is not in); the write then drops
//     the set-user-ID and set-group-ID bits, as any such write does;
//   - an extended attribute or a flag that can't be set on the new file (a
//     full disk, a quota or an I/O error met there fails the save instead);
//   - more than one name (hard links), which a replace would split;
//   - no regular file: a FIFO, a device, a terminal, /dev/stdout and the other
//     links of /proc to open files, and the files of /proc and /sys;
//   - a folder that takes no new file (no write permission there), whose
//     entries stay (chattr +a, +i), or that refuses the rename (another user's
//     file in a sticky folder, a file that is a mount point);
//   - on Windows, an alternate data stream ("f.txt:notes"), a file that another
//     handle keeps from being removed, or a file system that can't replace one;
//   - on POSIX systems other than Linux, a file reached through a symlink.
//
// A save does not wait for the disk: after a power loss or a system crash soon
// after it, the file may hold the old text, the new one, or on some file
// systems neither. Saving onto a FIFO waits until a reader has opened it,
// through signals that interrupt the wait; a reader that goes away makes the
// save return false, and no SIGPIPE reaches the process, nor a second one where
// the caller had one pending.
//
// Example:
//   if (!SAVEFILE(report, "out/report.txt")) PRINT("could not save the report");
MULTAB_API bool SAVEFILE(std::string_view text, std::string_view name);

// ---------------------------------------------------------------------------
// The inline functions' bodies
// ---------------------------------------------------------------------------
//
// The slices and the search for one byte are inline, so that a call on a
// short value costs what the same std::string_view::substr or std::memchr
// costs written in its place; what they don't need on every call stays in
// the library, in multab_detail, which is no part of the interface and may
// change with any version.

namespace multab_detail {

// Throws std::out_of_range with the message that the function's comment
// gives: "MID$: start 7 is past the end of the string's 6 bytes".
[[noreturn]] MULTAB_API void ThrowOutOfRange(const char* function, const char* what, int32_t value,
                                             const char* fault, size_t size);
[[noreturn]] MULTAB_API void ThrowPastInt32(size_t position);
// INSTR for every case but a byte looked for from a start inside `s`.
MULTAB_API int32_t InstrInLibrary(std::string_view s, std::string_view t, uint64_t start);

// A 32-bit count or start widened with its sign and read as unsigned, so
// that a negative one is larger than any length.
inline size_t Widened(int32_t value) { return static_cast<size_t>(static_cast<int64_t>(value)); }

}  // namespace multab_detail

inline std::string LEFT$(std::string_view s, int32_t count) {
  const size_t n = multab_detail::Widened(count);
  return std::string(s.data(), n < s.size() ? n : s.size());
}

inline std::string MID$(std::string_view s, int32_t start, int32_t count) {
  const size_t from = multab_detail::Widened(start), n = multab_detail::Widened(count);
  if (from > s.size()) {
    multab_detail::ThrowOutOfRange("MID$", "start", start, "is past the end of", s.size());
  }
  return std::string(s.data() + from, n < s.size() - from ? n : s.size() - from);
}

inline std::string RIGHT$(std::string_view s, int32_t count) {
  const size_t n = multab_detail::Widened(count);
  if (n > s.size())
    multab_detail::ThrowOutOfRange("RIGHT$", "count", count, "is larger than", s.size());
  return std::string(s.data() + (s.size() - n), n);
}

inline int32_t INSTR(std::string_view s, std::string_view t, uint64_t start) {
  // Here only a byte, looked for from inside a string whose every position
  // fits in the result.
  if (t.size() != 1 || start >= s.size() || s.size() > size_t{INT32_MAX}) {
    return multab_detail::InstrInLibrary(s, t, start);
  }
  const void* hit = std::memchr(s.data() + start, t[0], s.size() - static_cast<size_t>(start));
  return hit == nullptr ? -1 : static_cast<int32_t>(static_cast<const char*>(hit) - s.data());
}

namespace multab_detail {

[[noreturn]] MULTAB_API void ThrowLengthPastInt32(size_t size);
// STR$, HEX$ and OCT$ of every integer type, in the library.
MULTAB_API std::string SignedText(int64_t n);
MULTAB_API std::string UnsignedText(uint64_t n);
MULTAB_API std::string HexText(uint64_t bits);
MULTAB_API std::string OctText(uint64_t bits);

// The bits of `n` in its own width: a negative one in two's complement.
template <typename Integer>
uint64_t Bits(Integer n) {
  return static_cast<std::make_unsigned_t<Integer>>(n);
}

}  // namespace multab_detail

template <typename Integer, multab_detail::IfInteger<Integer>>
inline std::string STR$(Integer n) {
  if constexpr (std::is_signed_v<Integer>) {
    return multab_detail::SignedText(n);
  } else {
    return multab_detail::UnsignedText(n);
  }
}

template <typename Integer, multab_detail::IfInteger<Integer>>
inline std::string HEX$(Integer n) {
  return multab_detail::HexText(multab_detail::Bits(n));
}

template <typename Integer, multab_detail::IfInteger<Integer>>
inline std::string OCT$(Integer n) {
  return multab_detail::OctText(multab_detail::Bits(n));
}

inline int32_t LEN(std::string_view s) {
  if (s.size() > size_t{INT32_MAX}) multab_detail::ThrowLengthPastInt32(s.size());
  return static_cast<int32_t>(s.size());
}

namespace multab_detail {

// The lines of a text one after another, each found when the iterator
// reaches it; all iterators past the last line are equal.
class LineIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = std::string_view;
  using difference_type = std::ptrdiff_t;
  using pointer = const std::string_view*;
  using reference = const std::string_view&;

  LineIterator() = default;
  explicit LineIterator(std::string_view text)
      : rest_(text.empty() ? nullptr : text.data()), end_(text.data() + text.size()), done_(false) {
    Step();
  }

  reference operator*() const { return line_; }
  pointer operator->() const { return &line_; }
  LineIterator& operator++() {
    Step();
    return *this;
  }
  LineIterator operator++(int) {
    LineIterator before = *this;
    Step();
    return before;
  }
  friend bool operator==(const LineIterator& a, const LineIterator& b) {
    return a.done_ == b.done_ && a.line_.data() == b.line_.data();
  }
  friend bool operator!=(const LineIterator& a, const LineIterator& b) { return !(a == b); }

 private:
  void Step() {
    if (rest_ == nullptr) {
      line_ = std::string_view();
      done_ = true;
      return;
    }
    const void* lf = std::memchr(rest_, '\n', static_cast<size_t>(end_ - rest_));
    const char* stop = lf == nullptr ? end_ : static_cast<const char*>(lf);
    auto n = static_cast<size_t>(stop - rest_);
    if (n != 0 && rest_[n - 1] == '\r') --n;
    line_ = std::string_view(rest_, n);
    // A line feed at the very end ends the last line and starts none.
    rest_ = lf == nullptr || stop + 1 == end_ ? nullptr : stop + 1;
  }

  const char* rest_ = nullptr;  // where the next line starts; null after the last
  const char* end_ = nullptr;
  std::string_view line_;
  bool done_ = true;
};

// LINES' range: a std::string_view of the caller's text, or the moved-in
// std::string itself, which a copy or a move of the range takes along.
template <typename Text>
class Lines {
 public:
  explicit Lines(Text text) : text_(std::move(text)) {}
  LineIterator begin() const { return LineIterator(std::string_view(text_)); }
  LineIterator end() const { return LineIterator(); }

 private:
  Text text_;
};

}  // namespace multab_detail

inline multab_detail::Lines<std::string_view> LINES(std::string_view text) {
  return multab_detail::Lines<std::string_view>(text);
}

inline multab_detail::Lines<std::string_view> LINES(const char* text) {
  return multab_detail::Lines<std::string_view>(text);
}

inline multab_detail::Lines<std::string> LINES(std::string&& text) {
  return multab_detail::Lines<std::string>(std::move(text));
}

#if defined(MULTAB_MEDIA)

struct SDL_Surface;

// ---------------------------------------------------------------------------
// Window program
// ---------------------------------------------------------------------------

// The window program's entry function. SDL's start-up code calls it where
// SDL supplies one; elsewhere `main` calls it. "--help" and "--version"
// print to standard output and return 0; other arguments are ignored.
// Returns 0 once the user has pressed Escape or closed the window, and 1,
// after one line on standard error, when the font can't be opened (it is
// looked for in the working directory, then in the installed data folder),
// no display is found, or SDL can't start.
//
// Example:
//   int main(int argc, char** argv) { return SDL_main(argc, argv); }
extern "C" int SDL_main(int argc, char** argv);

// ---------------------------------------------------------------------------
// Media helpers (multab::media)
// ---------------------------------------------------------------------------

// Frames a second that the pacer allows; read by FPS_Initialize only.
extern MULTAB_API int32_t FPS;

// Milliseconds a frame: 1000 / FPS, set by FPS_Initialize.
extern MULTAB_API int32_t interval;

// SDL tick before which the next frame may not begin; 0 means "no deadline".
extern MULTAB_API uint32_t NextTick;

// The text last formatted by txtIt, zero-terminated. A file that says
// `using namespace std` refers to it as ::string.
extern MULTAB_API char string[128];

// Starts the frame pacer afresh: the next FPS_Fn returns at once, and each
// one after it waits until `interval` ms have passed since the one before.
// FPS must be at least 1.
//
// Example:
//   FPS_Initialize();
//   while (running) { draw(); SDL_Flip(screen); FPS_Fn(); }
MULTAB_API void FPS_Initialize();

// Call once a frame, after it has been shown: sleeps until `interval` ms
// have passed since the previous call returned. A frame that took longer
// gets no wait, and the lost time is not made up. Never sleeps longer than
// `interval`, across the wrap of SDL's 32-bit tick clock too.
MULTAB_API void FPS_Fn();

// Loads a picture with SDL_image and converts it to the display's format.
// With `colorKey`, pixels of the colour (red, green, blue), each cut to its
// low 8 bits, become transparent. A `translucency` t other than 0 sets the
// surface alpha to the low 8 bits of 255 - t (100 gives 155, 255 gives 0).
// Call after SDL_SetVideoMode. Returns a surface the caller frees with
// SDL_FreeSurface, or null: a file that can't be loaded also writes
// "Missing image <file> : <reason>" to standard error.
//
// The file is read once, whole (at most 128 MiB). A picture is at most
// 16383 pixels wide, 65535 high and 2^24 pixels (4096 x 4096) large, so
// that it and its copy in the display's format take at most 128 MiB; one
// whose header claims more is turned away before it is decoded. On the
// desktop SDL_image decodes it in multab-decoder, a program started once
// for the process (it shares no memory, descriptor or lock of the caller's,
// and no fork handler runs), which forks a fresh child for each picture,
// limited to 4 seconds and a few hundred MiB and shut in a system-call
// filter before it reads a byte: a file that crashes, hangs or exhausts a
// reader gives null and the reason ("SDL_image crashed on it (signal 11,
// Segmentation fault)"), and the caller goes on. The decoder is taken only
// from the place beside the library (or the program, for the static
// library) where install puts it, then from where it was installed, and
// only where no other user could have put it there; where there is none,
// every load gives null and the reason names each place and why. A caller
// that ignores SIGCHLD, reaps every child itself, or forks in other threads
// still gets its pictures. In the browser the page decodes its pictures
// itself.
//
// Example:
//   SDL_Surface* ghost = ImgLoader("ghost.png", true, 255, 0, 255, 128);
MULTAB_API SDL_Surface* ImgLoader(const char* file, bool colorKey, int red, int green, int blue,
                                  int translucency);

// ImgLoader(file, true, 0, 0, 0, 0): black is transparent.
//
// Example:
//   SDL_Surface* icon = ImgLoader("./anim/icon.gif");
MULTAB_API SDL_Surface* ImgLoader(const char* file);

// ImgLoader(file, true, 255, 255, 255, 0): white is transparent, whatever
// `flag` says; the second argument only selects this overload.
//
// Example:
//   SDL_Surface* sprite = ImgLoader("sprite.bmp", true);
MULTAB_API SDL_Surface* ImgLoader(const char* file, bool flag);

// Formats like printf into `string`, replacing what was there. Text past
// 127 bytes is cut off, so `string` always stays zero-terminated.
//
// Example:
//   txtIt("%2d", 7);  // string holds " 7"
MULTAB_API void txtIt(const char* format, ...) MULTAB_PRINTF_LIKE(1, 2);

#endif  // MULTAB_MEDIA

#endif  // MULTAB_H
