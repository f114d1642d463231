// LCASE$, UCASE$ and MCASE$.

#include "fill_resized.h"
#include "kernels.h"
#include "multab.h"

namespace {

using multab_strings::active_kernels;

// Callers pass 'A' to lower letters and 'a' to raise them. dst may equal src, because each kernel
// loads a block before it stores to the same offset.
void FlipCase(char* dst, const char* src, size_t n, char from) {
  active_kernels->flip_case(dst, src, n, from);
}

void MixedCase(char* dst, const char* src, size_t n) { active_kernels->mixed_case(dst, src, n); }

// The result of `transform` from the bytes of `s`, written in one pass into
// a new string.
template <typename Transform>
std::string Transformed(const std::string& s, Transform transform) {
  std::string out;
  // Changing case keeps the length, so s.size() is both the size asked for and the size reported
  // back.
  multab_internal::FillResized(out, s.size(), [&](char* p) {
    transform(p, s.data(), s.size());
    return s.size();
  });
  return out;
}

}  // namespace

std::string LCASE$(const std::string& s) {
  return Transformed(s, [](char* d, const char* p, size_t n) { FlipCase(d, p, n, 'A'); });
}

// Rewrites the argument's own buffer, so no second string is made.
std::string LCASE$(std::string&& s) {
  FlipCase(s.data(), s.data(), s.size(), 'A');
  // s is a named reference and so an lvalue; without std::move the return could copy the string.
  return std::move(s);
}

std::string UCASE$(const std::string& s) {
  return Transformed(s, [](char* d, const char* p, size_t n) { FlipCase(d, p, n, 'a'); });
}

std::string UCASE$(std::string&& s) {
  FlipCase(s.data(), s.data(), s.size(), 'a');
  return std::move(s);
}

std::string MCASE$(const std::string& s) { return Transformed(s, MixedCase); }

std::string MCASE$(std::string&& s) {
  MixedCase(s.data(), s.data(), s.size());
  return std::move(s);
}
