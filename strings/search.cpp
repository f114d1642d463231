// INSTR and REPLACE$.

#include <cstring>

#include "find.h"
#include "multab.h"

using multab_internal::Find;

int32_t INSTR(std::string s, std::string t, uint64_t start) {
  if (s.empty() || t.empty() || start > s.size()) return 0;
  const char* base = s.data();
  const char* hit = Find(base + start, s.size() - start, t.data(), t.size());
  if (hit == nullptr) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(hit - base));  // the low 32 bits
}

namespace {

size_t CountMatches(const char* p, const char* end, const std::string& search) {
  size_t count = 0;
  while (const char* hit = Find(p, static_cast<size_t>(end - p), search.data(), search.size())) {
    ++count;
    p = hit + search.size();
  }
  return count;
}

// Copies the text from `read` on to `write`, each match replaced, and
// returns the end of what was written. `write` may lie before `read` in the
// same buffer as long as it never overtakes it, which holds whenever the
// replacement is no longer than the search string, or the text has been
// moved far enough back.
char* ReplaceInto(char* write, const char* read, const char* end, const std::string& search,
                  const std::string& replacement) {
  while (const char* hit =
             Find(read, static_cast<size_t>(end - read), search.data(), search.size())) {
    size_t gap = static_cast<size_t>(hit - read);
    if (write != read) std::memmove(write, read, gap);
    write += gap;
    std::memcpy(write, replacement.data(), replacement.size());
    write += replacement.size();
    read = hit + search.size();
  }
  size_t rest = static_cast<size_t>(end - read);
  if (write != read) std::memmove(write, read, rest);
  return write + rest;
}

}  // namespace

std::string REPLACE$(std::string text, const std::string& search, const std::string& replacement) {
  if (search.empty() || text.size() < search.size()) return text;
  // Every match is replaced in one pass over the text instead of one
  // std::string::replace each, which would move the whole tail every time.
  if (replacement.size() <= search.size()) {
    char* begin = text.data();
    char* end = ReplaceInto(begin, begin, begin + text.size(), search, replacement);
    text.resize(static_cast<size_t>(end - begin));
    return text;
  }
  size_t matches = CountMatches(text.data(), text.data() + text.size(), search);
  if (matches == 0) return text;
  // Grow once, move the text to the end of the buffer, and rebuild it from
  // the front: what is written never overtakes what is still to be read.
  size_t length = text.size();
  size_t grown = length + matches * (replacement.size() - search.size());
  text.resize(grown);
  char* begin = text.data();
  char* moved = begin + (grown - length);
  std::memmove(moved, begin, length);
  ReplaceInto(begin, moved, begin + grown, search, replacement);
  return text;
}
