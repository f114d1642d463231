// StringZilla as a peer of the string benches: its headers, fetched at
// configure time (bench/CMakeLists.txt), built into two shared libraries
// from stringzilla_peer.cpp: one with the best kernels that the building
// machine has (-march=native, AVX-512 where it is there), one with its AVX2
// kernels alone. Each keeps its copy of the header-only code to itself
// (hidden symbols), so that the two never meet; the benches call each copy
// through this table.

#ifndef MULTAB_BENCH_STRINGZILLA_PEER_H
#define MULTAB_BENCH_STRINGZILLA_PEER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct StringZillaPeer {
  // The rows' name: "stringzilla_avx512", "stringzilla_avx2", ... for the
  // widest kernels that the copy was built with.
  const char* name;
  // The first needle[0, m) in haystack[0, n), or null (sz_find).
  const char* (*find)(const char* haystack, size_t n, const char* needle, size_t m);
  // The first and the last `byte` in p[0, n), or null.
  const char* (*find_byte)(const char* p, size_t n, char byte);
  const char* (*rfind_byte)(const char* p, size_t n, char byte);
  // dst[i] = table[src[i]] for i < n (sz_lookup).
  void (*lookup)(char* dst, const char* src, size_t n, const char* table);
  // `text` without the ASCII white space at its start, end or both
  // (string_view's lstrip, rstrip, strip).
  std::string_view (*lstrip)(std::string_view text);
  std::string_view (*rstrip)(std::string_view text);
  std::string_view (*strip)(std::string_view text);
  // Makes a StringZilla string of `text` in `room` (kStringRoom bytes) and
  // replaces every `search` in it with `replacement` (its replace_all).
  void (*replace_all)(void* room, std::string_view text, std::string_view search,
                      std::string_view replacement);
  std::string_view (*view)(const void* room);
  void (*destroy)(void* room);
};

// Room enough for a StringZilla string (its own size is checked where it
// is made).
constexpr size_t kStringRoom = 64;

// A StringZilla string made by a peer's replace_all, freed with it.
class StringZillaString {
 public:
  StringZillaString(const StringZillaPeer& peer, std::string_view text, std::string_view search,
                    std::string_view replacement)
      : peer_(&peer) {
    peer.replace_all(room_, text, search, replacement);
  }
  StringZillaString(const StringZillaString&) = delete;
  StringZillaString& operator=(const StringZillaString&) = delete;
  ~StringZillaString() { peer_->destroy(room_); }
  std::string_view view() const { return peer_->view(room_); }

 private:
  const StringZillaPeer* peer_;
  alignas(16) unsigned char room_[kStringRoom];
};

extern "C" {
// The copy built for the building machine, and the copy with AVX-512 off.
extern const StringZillaPeer stringzilla_native;
extern const StringZillaPeer stringzilla_avx2;
}

// The copies that the build has: none where StringZilla couldn't be
// fetched, one where the two would have the same kernels.
inline std::vector<const StringZillaPeer*> StringZillas() {
#if MULTAB_BENCH_STRINGZILLA
  if (std::string_view(stringzilla_native.name) == stringzilla_avx2.name) {
    return {&stringzilla_native};
  }
  return {&stringzilla_native, &stringzilla_avx2};
#else
  return {};
#endif
}

// What the benches print of the copies: their names, or that there are none.
inline std::string StringZillaCopies() {
  std::string names;
  for (const StringZillaPeer* peer : StringZillas()) {
    names += (names.empty() ? "" : " ") + std::string(peer->name);
  }
  return names.empty() ? "not fetched when this was built: no StringZilla column" : names;
}

#endif  // MULTAB_BENCH_STRINGZILLA_PEER_H
