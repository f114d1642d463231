// One copy of StringZilla behind the table of stringzilla_peer.h, under the
// name that STRINGZILLA_PEER gives; the compile options pick its kernels.

#include "stringzilla_peer.h"

#include <new>
#include <stringzilla/stringzilla.hpp>

namespace {

namespace sz = ashvardanian::stringzilla;

#if SZ_USE_SKYLAKE || SZ_USE_ICELAKE
constexpr const char* kKernels = "stringzilla_avx512";
#elif SZ_USE_HASWELL
constexpr const char* kKernels = "stringzilla_avx2";
#elif SZ_USE_WESTMERE
constexpr const char* kKernels = "stringzilla_sse4";
#else
constexpr const char* kKernels = "stringzilla_serial";
#endif

static_assert(sizeof(sz::string) <= kStringRoom && alignof(sz::string) <= 16);

const char* Find(const char* haystack, size_t n, const char* needle, size_t m) {
  return sz_find(haystack, n, needle, m);
}

const char* FindByte(const char* p, size_t n, char byte) { return sz_find_byte(p, n, &byte); }

const char* RfindByte(const char* p, size_t n, char byte) { return sz_rfind_byte(p, n, &byte); }

void Lookup(char* dst, const char* src, size_t n, const char* table) {
  sz_lookup(dst, n, src, table);
}

std::string_view Of(sz::string_view s) { return std::string_view(s.data(), s.size()); }
sz::string_view Of(std::string_view s) { return sz::string_view(s.data(), s.size()); }

std::string_view Lstrip(std::string_view text) {
  return Of(Of(text).lstrip(sz::whitespaces_set()));
}
std::string_view Rstrip(std::string_view text) {
  return Of(Of(text).rstrip(sz::whitespaces_set()));
}
std::string_view Strip(std::string_view text) { return Of(Of(text).strip(sz::whitespaces_set())); }

void ReplaceAll(void* room, std::string_view text, std::string_view search,
                std::string_view replacement) {
  (new (room) sz::string(Of(text)))->replace_all(Of(search), Of(replacement));
}

std::string_view View(const void* room) {
  return Of(sz::string_view(*static_cast<const sz::string*>(room)));
}

void Destroy(void* room) { static_cast<sz::string*>(room)->~basic_string(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) const StringZillaPeer STRINGZILLA_PEER = {
    kKernels, Find, FindByte, RfindByte, Lookup, Lstrip, Rstrip, Strip, ReplaceAll, View, Destroy};
