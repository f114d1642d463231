// INSTR, INSTRREV and REPLACE$.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "checked_size.h"
#include "fill_resized.h"
#include "kernels.h"
#include "multab.h"

using multab_strings::Find;

namespace {

[[noreturn]] void ThrowMatchPastInt32(const char* function, size_t position) {
  throw std::out_of_range(std::string(function) + ": match at " + std::to_string(position) +
                          ", past the largest 32-bit position");
}

}  // namespace

void multab_detail::ThrowPastInt32(size_t position) { ThrowMatchPastInt32("INSTR", position); }

int32_t multab_detail::InstrInLibrary(std::string_view s, std::string_view t, uint64_t start) {
  if (s.empty() || t.empty() || start > s.size()) return 0;
  const char* base = s.data();
  const char* hit = Find(base + start, s.size() - start, t.data(), t.size());
  if (hit == nullptr) return -1;
  const auto position = static_cast<size_t>(hit - base);
  if (position > static_cast<size_t>(INT32_MAX)) ThrowPastInt32(position);
  return static_cast<int32_t>(position);
}

int32_t INSTRREV(std::string_view s, std::string_view t) { return INSTRREV(s, t, INT64_MAX); }

// Each candidate from the end is the last place of t's first byte before
// the one tried last (the last-byte kernel), then compared whole.
int32_t INSTRREV(std::string_view s, std::string_view t, int64_t start) {
  if (start < 0 || t.size() > s.size()) return -1;
  size_t candidate = s.size() - t.size();
  if (static_cast<uint64_t>(start) < candidate) candidate = static_cast<size_t>(start);
  if (!t.empty()) {
    const char* const base = s.data();
    const char* hit = base + candidate + 1;
    do {
      hit = multab_strings::active_kernels->last_byte(base, static_cast<size_t>(hit - base), t[0]);
      if (hit == nullptr) return -1;
    } while (std::memcmp(hit + 1, t.data() + 1, t.size() - 1) != 0);
    candidate = static_cast<size_t>(hit - base);
  }
  if (candidate > static_cast<size_t>(INT32_MAX)) ThrowMatchPastInt32("INSTRREV", candidate);
  return static_cast<int32_t>(candidate);
}

namespace {

using multab_strings::active_kernels;

// What the kernels may write past the end of a result in a buffer of its
// own (kernels.h).
constexpr size_t kSlack = 64;

// The first matches, found while they are counted, so that a rewrite into a
// new buffer need not search for them again: sparse matches then cost one
// search pass instead of two. 512 of them take 4 KiB of the stack.
struct FirstMatches {
  static constexpr size_t kKept = 512;
  const char* at[kKept];
  size_t kept = 0;
};

size_t CountMatches(const char* p, const char* end, std::string_view search,
                    FirstMatches* first = nullptr) {
  if (search.size() == 1) {
    return active_kernels->count_byte(p, static_cast<size_t>(end - p), search[0]);
  }
  size_t count = 0;
  while (const char* hit = Find(p, static_cast<size_t>(end - p), search.data(), search.size())) {
    if (first != nullptr && count < FirstMatches::kKept) first->at[first->kept++] = hit;
    ++count;
    p = hit + search.size();
  }
  return count;
}

char* ReplaceInto(char* write, const char* read, const char* end, std::string_view search,
                  std::string_view replacement) {
  return active_kernels->replace(write, read, end, search.data(), search.size(), replacement.data(),
                                 replacement.size());
}

// ReplaceInto into a new buffer, for a text whose matches were counted:
// those kept are copied around without a search, and the search resumes
// after them only if there were more.
char* ReplaceCountedInto(char* write, const char* read, const char* end, std::string_view search,
                         std::string_view replacement, const FirstMatches& first, size_t matches) {
  for (size_t i = 0; i < first.kept; ++i) {
    const char* hit = first.at[i];
    std::memcpy(write, read, static_cast<size_t>(hit - read));
    write += hit - read;
    std::memcpy(write, replacement.data(), replacement.size());
    write += replacement.size();
    read = hit + search.size();
  }
  if (matches > first.kept) return ReplaceInto(write, read, end, search, replacement);
  std::memcpy(write, read, static_cast<size_t>(end - read));
  return write + (end - read);
}

// Gives `fill` a buffer of `size` bytes plus `slack` and returns it as a
// string of `size` bytes.
template <typename Fill>
std::string FilledString(size_t size, size_t slack, Fill fill) {
  std::string out;
  multab_internal::FillResized(out, size + slack, [&](char* p) {
    fill(p);
    return size;
  });
  return out;
}

// A growing replacement, written straight into a new string of its size in
// one pass over the text.
std::string GrownCopy(const char* read, size_t length, size_t grown, std::string_view search,
                      std::string_view replacement, const FirstMatches& first, size_t matches) {
  if (search.size() == 1 && replacement.size() <= 8) {
    return FilledString(grown, kSlack, [&](char* out) {
      active_kernels->replace_byte(out, read, read + length, search[0], replacement.data(),
                                   replacement.size());
    });
  }
  return FilledString(grown, kSlack, [&](char* out) {
    ReplaceCountedInto(out, read, read + length, search, replacement, first, matches);
  });
}

// A growing replacement with few matches, in one pass into a new string:
// each stretch between two matches is copied right after the search has
// passed over it, while it is still in the cache, into a buffer with room
// for kKept replacements. False, with `out` unspecified, where there are
// more matches (the caller counts them first, and the work so far is lost)
// or where that room would be more than a sixteenth of the text.
bool FewMatchesCopy(std::string& out, const char* read, size_t length, std::string_view search,
                    std::string_view replacement) {
  constexpr size_t kKept = FirstMatches::kKept;
  const size_t growth = replacement.size() - search.size();
  if (search.size() < 2 || growth > length / 16 / kKept ||
      length > multab_internal::MaxStringSize() - kKept * growth) {
    return false;
  }
  const char* const end = read + length;
  bool few = true;
  multab_internal::FillResized(out, length + kKept * growth, [&](char* write) {
    char* const begin = write;
    size_t matches = 0;
    for (;;) {
      const auto rest = static_cast<size_t>(end - read);
      const char* hit = rest < search.size()
                            ? nullptr
                            : active_kernels->find(read, rest, search.data(), search.size());
      if (hit == nullptr) {
        active_kernels->copy_out(write, read, rest);
        write += rest;
        break;
      }
      if (++matches > kKept) {
        few = false;
        return size_t{0};
      }
      active_kernels->copy_out(write, read, static_cast<size_t>(hit - read));
      write += hit - read;
      std::memcpy(write, replacement.data(), replacement.size());
      write += replacement.size();
      read = hit + search.size();
    }
    active_kernels->copy_out_done();
    return static_cast<size_t>(write - begin);
  });
  return few;
}

size_t GrownSize(const std::string& text, std::string_view search, std::string_view replacement,
                 size_t matches) {
  return multab_internal::CheckedGrownSize(text.size(), matches, replacement.size() - search.size(),
                                           "REPLACE$");
}

// Whether `view` lies in the buffer of `s`, which a rewrite in place would
// change under it. Compared as addresses: the view may point anywhere.
bool InBuffer(std::string_view view, const std::string& s) {
  const auto at = reinterpret_cast<uintptr_t>(view.data());
  const auto begin = reinterpret_cast<uintptr_t>(s.data());
  return !view.empty() && at >= begin && at <= begin + s.capacity();
}

}  // namespace

// Every match is replaced in one pass over the text instead of one
// std::string::replace each, which would move the whole tail every time.
std::string REPLACE$(const std::string& text, std::string_view search,
                     std::string_view replacement) {
  if (search.empty() || text.size() < search.size()) return text;
  const char* read = text.data();
  const size_t length = text.size();
  if (replacement.size() <= search.size()) {
    std::string out;
    multab_internal::FillResized(out, length + kSlack, [&](char* p) {
      return static_cast<size_t>(ReplaceInto(p, read, read + length, search, replacement) - p);
    });
    return out;
  }
  if (std::string out; FewMatchesCopy(out, read, length, search, replacement)) return out;
  FirstMatches first;
  const size_t matches = CountMatches(read, read + length, search, &first);
  if (matches == 0) return text;
  return GrownCopy(read, length, GrownSize(text, search, replacement, matches), search, replacement,
                   first, matches);
}

std::string REPLACE$(std::string&& text, std::string_view search, std::string_view replacement) {
  if (search.empty() || text.size() < search.size()) return std::move(text);
  if (InBuffer(search, text) || InBuffer(replacement, text)) {
    return REPLACE$(static_cast<const std::string&>(text), search, replacement);
  }
  char* begin = text.data();
  const size_t length = text.size();
  if (replacement.size() <= search.size()) {
    char* end = ReplaceInto(begin, begin, begin + length, search, replacement);
    text.resize(static_cast<size_t>(end - begin));
    return std::move(text);
  }
  // Without room for one more byte a match, the result needs a new buffer.
  if (text.capacity() - length < replacement.size() - search.size()) {
    if (std::string out; FewMatchesCopy(out, begin, length, search, replacement)) return out;
  }
  FirstMatches first;
  const size_t matches = CountMatches(begin, begin + length, search, &first);
  if (matches == 0) return std::move(text);
  const size_t grown = GrownSize(text, search, replacement, matches);
  if (grown > text.capacity()) {
    // Growing the buffer would copy the text anyway, so the result goes
    // straight into a new one.
    return GrownCopy(begin, length, grown, search, replacement, first, matches);
  }
  // Room enough: move the text to the end of its buffer and rebuild it from
  // the front; what is written never overtakes what is still to be read.
  text.resize(grown);
  begin = text.data();
  char* moved = begin + (grown - length);
  std::memmove(moved, begin, length);
  ReplaceInto(begin, moved, begin + grown, search, replacement);
  return std::move(text);
}
