// Every string argument of every function, passed as each kind of argument
// that a caller may have: overload resolution must pick a function (the
// file would not compile otherwise), and every kind gives the same result.
// Then arguments that alias each other, and moved-in buffers that are kept.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "multab.h"
#include "support/capture.h"
#include "support/process.h"

namespace {

using namespace std::string_literals;

#define TEXT "  42 hello, WORLD/o'neil.tar.gz \n"
#define NAME "kinds name.txt"
// TEXT as LINES gives it: without its line feed.
#define TEXT_LINE "  42 hello, WORLD/o'neil.tar.gz "

// The argument under test, forwarded as it was passed.
#define ARG std::forward<decltype(arg)>(arg)
// A call of one function with ARG in one place. The trailing return type
// lets std::is_invocable tell whether the call compiles for a kind.
#define CALL(...) [&](auto&& arg) -> decltype(__VA_ARGS__) { return __VA_ARGS__; }

// Relative file names resolve in a fresh folder.
class ArgumentKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    saved_cwd_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ASSERT_TRUE(SAVEFILE("loaded", "to load.txt"));
  }
  void TearDown() override {
    EXPECT_EQ(chdir(saved_cwd_), 0);
    std::free(saved_cwd_);
    RemoveTree(dir_);
  }

  std::string dir_;
  char* saved_cwd_ = nullptr;
};

// What PRINT(text) writes, with standard output going to a file meanwhile.
template <typename Text>
auto PrintedBy(Text&& text) -> decltype(PRINT(std::forward<Text>(text)), std::string()) {
  return CaptureOutput(STDOUT_FILENO, "stdout.txt", [&] { PRINT(std::forward<Text>(text)); });
}

// The lines of a LINES range, copied out while it lives.
template <typename Range>
std::vector<std::string> LinesOf(const Range& lines) {
  std::vector<std::string> out;
  for (std::string_view line : lines) out.emplace_back(line);
  return out;
}

// Calls `call` with `literal` passed as each kind of argument and checks
// every result against `expected`. A std::string_view is passed where the
// function takes one (`takes_view`); elsewhere the call must not compile.
template <size_t N, typename Call, typename Result>
void WithEveryKind(const char* what, const char (&literal)[N], Call call, const Result& expected,
                   bool takes_view) {
  auto check = [&](const char* kind, const auto& got) {
    EXPECT_EQ(got, expected) << what << " with " << kind;
  };
  check("a string literal", call(literal));
  const char* pointer = literal;
  check("a const char*", call(pointer));
  char array[N];
  std::memcpy(array, literal, N);
  check("a char array", call(array));
  std::string lvalue = literal;
  check("a std::string", call(lvalue));
  EXPECT_EQ(lvalue, literal) << what << " changed the caller's std::string";
  const std::string const_lvalue = literal;
  check("a const std::string", call(const_lvalue));
  check("a temporary std::string", call(std::string(literal)));
  std::string moved = literal;
  check("a moved std::string", call(std::move(moved)));
  constexpr bool kViewCompiles = std::is_invocable_v<Call, std::string_view>;
  EXPECT_EQ(kViewCompiles, takes_view) << what << " and std::string_view";
  if constexpr (kViewCompiles) check("a std::string_view", call(std::string_view(literal)));
}

constexpr bool kView = true, kNoView = false;

TEST_F(ArgumentKinds, EveryFunctionTakesEveryKindOfString) {
  WithEveryKind("LEFT$", TEXT, CALL(LEFT$(ARG, 7)), "  42 he"s, kView);
  WithEveryKind("MID$", TEXT, CALL(MID$(ARG, 5, 5)), "hello"s, kView);
  WithEveryKind("RIGHT$", TEXT, CALL(RIGHT$(ARG, 4)), "gz \n"s, kView);
  WithEveryKind("REVERSE$", TEXT, CALL(REVERSE$(ARG)), "\n zg.rat.lien'o/DLROW ,olleh 24  "s,
                kNoView);
  WithEveryKind("INSTR's text", TEXT, CALL(INSTR(ARG, "o", 0)), 9, kView);
  WithEveryKind("INSTR's search", TEXT, CALL(INSTR("xx" TEXT, ARG, 0)), 2, kView);
  WithEveryKind("INSTRREV's text", TEXT, CALL(INSTRREV(ARG, "o")), 18, kView);
  WithEveryKind("INSTRREV's search", TEXT, CALL(INSTRREV(TEXT "xx", ARG, 99)), 0, kView);
  WithEveryKind("INSTRREV's text, with a start", TEXT, CALL(INSTRREV(ARG, "o", 17)), 9, kView);
  WithEveryKind("LINES", "a\r\n" TEXT, CALL(LinesOf(LINES(ARG))),
                std::vector<std::string>{"a", TEXT_LINE}, kView);
  WithEveryKind("ASC", TEXT, CALL(ASC(ARG)), ' ', kView);
  WithEveryKind("ASC with a position", TEXT, CALL(ASC(ARG, 5)), 'h', kView);
  WithEveryKind("STRING$'s string", TEXT, CALL(STRING$(2, ARG)), "  "s, kView);
  WithEveryKind("LEN", TEXT, CALL(LEN(ARG)), 33, kView);
  WithEveryKind("REPLACE$'s text", TEXT, CALL(REPLACE$(ARG, "o", "0")),
                "  42 hell0, WORLD/0'neil.tar.gz \n"s, kNoView);
  WithEveryKind("REPLACE$'s search", TEXT, CALL(REPLACE$("<" TEXT ">", ARG, "x")), "<x>"s, kView);
  WithEveryKind("REPLACE$'s replacement", TEXT, CALL(REPLACE$("a-b", "-", ARG)), "a" TEXT "b"s,
                kView);
  WithEveryKind("VAL", TEXT, CALL(VAL(ARG)), 42, kView);
  WithEveryKind("LTRIM$", TEXT, CALL(LTRIM$(ARG)), "42 hello, WORLD/o'neil.tar.gz \n"s, kNoView);
  WithEveryKind("RTRIM$", TEXT, CALL(RTRIM$(ARG)), "  42 hello, WORLD/o'neil.tar.gz"s, kNoView);
  WithEveryKind("TRIM$", TEXT, CALL(TRIM$(ARG)), "42 hello, WORLD/o'neil.tar.gz"s, kNoView);
  WithEveryKind("LCASE$", TEXT, CALL(LCASE$(ARG)), "  42 hello, world/o'neil.tar.gz \n"s, kNoView);
  WithEveryKind("UCASE$", TEXT, CALL(UCASE$(ARG)), "  42 HELLO, WORLD/O'NEIL.TAR.GZ \n"s, kNoView);
  WithEveryKind("MCASE$", TEXT, CALL(MCASE$(ARG)), "  42 Hello, World/O'Neil.Tar.Gz \n"s, kNoView);
  WithEveryKind("ENC$", TEXT, CALL(ENC$(ARG, '[', ']')), "[" TEXT "]"s, kView);
  WithEveryKind("SPLITPATH$ 4", TEXT, CALL(SPLITPATH$(ARG, 4)), "  42 hello, WORLD"s, kView);
  WithEveryKind("SPLITPATH$ 8", TEXT, CALL(SPLITPATH$(ARG, 8)), "o'neil.tar"s, kView);
  WithEveryKind("SPLITPATH$ 12", TEXT, CALL(SPLITPATH$(ARG, 12)), "  42 hello, WORLD/o'neil.tar"s,
                kView);
  WithEveryKind("SPLITPATH$ 16", TEXT, CALL(SPLITPATH$(ARG, 16)), "gz \n"s, kView);
  WithEveryKind("PRINT", TEXT, CALL(PrintedBy(ARG)), TEXT "\n"s, kView);
  WithEveryKind("LOADFILE$", "to load.txt", CALL(LOADFILE$(ARG)), "loaded\n"s, kView);
  WithEveryKind("SAVEFILE's text", TEXT, CALL((SAVEFILE(ARG, "text.txt"), ReadFile("text.txt"))),
                TEXT ""s, kView);
  WithEveryKind("SAVEFILE's name", NAME, CALL((SAVEFILE("saved", ARG), ReadFile(NAME))), "saved"s,
                kView);
  WithEveryKind("SAVEFILE's result", NAME, CALL(SAVEFILE("saved", ARG)), true, kView);
}

// The loop a port writes first: LOADFILE$'s temporary result, held by the
// range for the whole loop. Lines longer than a string's inline buffer live
// on the heap, where AddressSanitizer sees a view of a destroyed string.
TEST_F(ArgumentKinds, LinesOfLoadFileInARangeFor) {
  const std::string first(40, 'x'), second(50, 'y');
  ASSERT_TRUE(SAVEFILE(first + "\r\n" + second + "\r\n", "orders.txt"));
  std::vector<std::string> seen;
  for (std::string_view line : LINES(LOADFILE$("orders.txt"))) seen.emplace_back(line);
  EXPECT_EQ(seen, (std::vector<std::string>{first, second}));
}

template <typename T, typename = void>
struct HasStr : std::false_type {};
template <typename T>
struct HasStr<T, std::void_t<decltype(STR$(std::declval<T>()))>> : std::true_type {};

// STR$, HEX$ and OCT$ take every integer type, each in its own width, and
// the reals; a call with a char is a number, as BASIC has no characters.
// (bool is none: STR$(true) does not compile.)
TEST(ArgumentKindsOfNumbers, EveryIntegerTypeAndBothReals) {
  static_assert(HasStr<int>::value && !HasStr<bool>::value);
  EXPECT_EQ(STR$(static_cast<signed char>(-5)), "-5");
  EXPECT_EQ(STR$(static_cast<unsigned char>(200)), " 200");
  EXPECT_EQ(STR$(short{-300}), "-300");
  EXPECT_EQ(STR$(static_cast<unsigned short>(65535)), " 65535");
  EXPECT_EQ(STR$(-7), "-7");
  EXPECT_EQ(STR$(7U), " 7");
  EXPECT_EQ(STR$(-7L), "-7");
  EXPECT_EQ(STR$(7UL), " 7");
  EXPECT_EQ(STR$(-7LL), "-7");
  EXPECT_EQ(STR$(7ULL), " 7");
  EXPECT_EQ(STR$(size_t{7}), " 7");
  EXPECT_EQ(STR$('A'), " 65");
  EXPECT_EQ(STR$(0.5), " 0.5");
  EXPECT_EQ(STR$(0.1F), " 0.1");
  EXPECT_EQ(HEX$(static_cast<signed char>(-1)), "FF");
  EXPECT_EQ(HEX$(short{-1}), "FFFF");
  EXPECT_EQ(HEX$(-1), "FFFFFFFF");
  EXPECT_EQ(HEX$(-1L), sizeof(long) == 8 ? "FFFFFFFFFFFFFFFF" : "FFFFFFFF");
  EXPECT_EQ(HEX$(-1LL), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(HEX$(~size_t{0}), std::string(sizeof(size_t) * 2, 'F'));
  EXPECT_EQ(OCT$(static_cast<unsigned char>(255)), "377");
  EXPECT_EQ(OCT$(-1LL), "1777777777777777777777");
}

// The functions of a code or a count, called with the integer types a caller
// has: none may be ambiguous.
TEST(ArgumentKindsOfNumbers, CodesAndCounts) {
  EXPECT_EQ(CHR$(65), "A");
  EXPECT_EQ(CHR$('A'), "A");
  EXPECT_EQ(CHR$(int64_t{65}), "A");
  EXPECT_EQ(CHR$(static_cast<unsigned char>(200)), "\xc8");
  EXPECT_EQ(SPACE$(2), "  ");
  EXPECT_EQ(SPACE$(2L), "  ");
  EXPECT_EQ(SPACE$(static_cast<short>(2)), "  ");
  EXPECT_EQ(STRING$(2, 'x'), "xx");
  EXPECT_EQ(STRING$(2, 120), "xx");
  EXPECT_EQ(STRING$(2L, int64_t{120}), "xx");
  EXPECT_EQ(STRING$(2, "x"), "xx");
  EXPECT_EQ(STRING$(2, 0), std::string(2, '\0'));  // the code 0, not a null pointer
  EXPECT_EQ(ASC("abc", 1L), 'b');
}

TEST(Aliasing, ArgumentsThatAreTheSameStringStayCorrect) {
  const std::string s = "abcabc", t = "xabcx";
  EXPECT_EQ(REPLACE$(s, s, t), t);
  EXPECT_EQ(REPLACE$(t, s, s), t);
  EXPECT_EQ(REPLACE$(t, t, t), t);
  EXPECT_EQ(REPLACE$(s, "b", s), "aabcabccaabcabcc");
  EXPECT_EQ(INSTR(s, s, 0), 0);
  EXPECT_EQ(INSTR(t, std::string_view(t).substr(1, 3), 2), -1);
}

// A moved-in text whose search or replacement lies in its own buffer: the
// rewrite in place must not change them under the search. Each with and
// without room to grow in place.
TEST(Aliasing, MovedInTextThatHoldsTheSearchOrReplacement) {
  for (size_t room : {size_t{0}, size_t{200}}) {
    std::string s = "a-b-c";
    s.reserve(room);
    const std::string copy = s;
    EXPECT_EQ(REPLACE$(std::move(s), s, "x"), "x") << room;

    s = copy;
    s.reserve(room);
    std::string_view dash(s.data() + 1, 1);
    EXPECT_EQ(REPLACE$(std::move(s), dash, "+"), "a+b+c") << room;

    s = copy;
    s.reserve(room);
    dash = std::string_view(s.data() + 1, 1);
    EXPECT_EQ(REPLACE$(std::move(s), dash, "=="), "a==b==c") << room;

    s = copy;
    s.reserve(room);
    EXPECT_EQ(REPLACE$(std::move(s), "b", s), "a-a-b-c-c") << room;

    s = copy;
    s.reserve(room);
    const std::string_view head(s.data(), 3);  // "a-b", replacing a shorter search
    EXPECT_EQ(REPLACE$(std::move(s), "-", head), "aa-bba-bc") << room;
  }
}

// s = F(std::move(s)) works in s's own buffer: the result holds the same
// data() pointer. The values are longer than any string's inline buffer.
TEST(MovedIn, TransformsKeepTheBuffer) {
  const std::string value = "  Some Words, " + std::string(100, 'x') + " MORE words\t";
  struct Case {
    const char* what;
    std::string (*transform)(std::string&&);
  };
  const Case cases[] = {
      {"LCASE$", [](std::string&& s) { return LCASE$(std::move(s)); }},
      {"UCASE$", [](std::string&& s) { return UCASE$(std::move(s)); }},
      {"MCASE$", [](std::string&& s) { return MCASE$(std::move(s)); }},
      {"LTRIM$", [](std::string&& s) { return LTRIM$(std::move(s)); }},
      {"RTRIM$", [](std::string&& s) { return RTRIM$(std::move(s)); }},
      {"TRIM$", [](std::string&& s) { return TRIM$(std::move(s)); }},
      {"REVERSE$", [](std::string&& s) { return REVERSE$(std::move(s)); }},
      {"REPLACE$ of the same length",
       [](std::string&& s) { return REPLACE$(std::move(s), "x", "y"); }},
      {"REPLACE$ shrinking", [](std::string&& s) { return REPLACE$(std::move(s), "xx", "z"); }},
  };
  for (const Case& c : cases) {
    std::string s = value;
    const std::string expected = c.transform(std::string(value));
    const char* buffer = s.data();
    s = c.transform(std::move(s));
    EXPECT_EQ(s.data(), buffer) << c.what;
    EXPECT_EQ(s, expected) << c.what;
  }
  // Growing within the capacity that the caller reserved.
  std::string s = value;
  s.reserve(value.size() * 2 + 1);
  const char* buffer = s.data();
  s = REPLACE$(std::move(s), "x", "yy");
  EXPECT_EQ(s.data(), buffer);
  EXPECT_EQ(s, REPLACE$(value, "x", "yy"));
}

// The const overloads of the transforms against the moved-in ones, on
// values of every length around the 16- and 64-byte blocks of the fast
// paths, with white space, letters and other bytes mixed.
TEST(MovedIn, BothOverloadsAgree) {
  const std::string bytes = "aZ \t,x'Q9-\xc3\xa9\n";
  for (size_t n = 0; n < 200; ++n) {
    std::string v;
    for (size_t i = 0; i < n; ++i) v += bytes[(i * 7 + n) % bytes.size()];
    EXPECT_EQ(LCASE$(v), LCASE$(std::string(v))) << n;
    EXPECT_EQ(UCASE$(v), UCASE$(std::string(v))) << n;
    EXPECT_EQ(MCASE$(v), MCASE$(std::string(v))) << n;
    EXPECT_EQ(LTRIM$(v), LTRIM$(std::string(v))) << n;
    EXPECT_EQ(RTRIM$(v), RTRIM$(std::string(v))) << n;
    EXPECT_EQ(TRIM$(v), TRIM$(std::string(v))) << n;
    EXPECT_EQ(REVERSE$(v), std::string(v.rbegin(), v.rend())) << n;
    EXPECT_EQ(REVERSE$(std::string(v)), std::string(v.rbegin(), v.rend())) << n;
    EXPECT_EQ(REPLACE$(v, "x'", "-"), REPLACE$(std::string(v), "x'", "-")) << n;
    EXPECT_EQ(REPLACE$(v, "Q", "<Q>"), REPLACE$(std::string(v), "Q", "<Q>")) << n;
  }
}

}  // namespace
