// The farewell table as the program carries it (code page 437): its fixed entries and the rules
// every entry keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "shell/program.h"

namespace {

// The letter ä in code page 437, the one letter outside ASCII that these tests accept.
constexpr char kUmlautA = '\x84';

// The cast matters because isalpha is undefined for negative values, and 0x84 is negative where
// char is signed.
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == kUmlautA; }
char Fold(char c) {
  return c == kUmlautA ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string Letters(const std::string& entry) {
  std::string letters;
  for (char c : entry)
    if (IsLetter(c)) letters += Fold(c);
  return letters;
}

TEST(Farewells, FixedEntriesStandAtTheirNumbers) {
  // The comparison is exact, down to the two spaces in entry 12.
  const std::map<int, std::string> fixed = {
      {5, "Amatsonin ostama!"},
      {12, "Ope, hikkaako  kaakki-hepo?"},
      {13, "Oi suullinen illuusio!"},
      {18, "Aha, pukamassa maku paha."},
      {22, "Nuuka, kolea, tyly jymyjyly. Tae lokakuun."},
      {27, "Olat ravassa Rukalla - kurassa vartalo."},
      {39, "Huh! Anot taas oluelle ulos aattona, huh."},
      {47, "Iske siat lekalla keltaiseksi."},
      {50, "Ai demokratia, he he, haitarkomedia."},
  };
  for (const auto& [number, text] : fixed) EXPECT_EQ(FarewellTable[number - 1], text) << "entry " << number;
}

TEST(Farewells, EveryEntryIsAPalindromeOfTheAllowedCharactersAndLengths) {
  std::set<std::string> seen;
  int umlauts = 0, entriesWithUmlaut = 0;
  for (int n = 1; n <= kFarewellCount; n++) {
    const std::string entry = FarewellTable[n - 1];
    SCOPED_TRACE("entry " + std::to_string(n) + ": " + entry);
    EXPECT_GE(entry.size(), 14u);
    EXPECT_LE(entry.size(), 74u) << "fits on one row of the closing screen";
    for (char c : entry) EXPECT_TRUE(IsLetter(c) || std::strchr(" ,.!?-:;\"", c)) << "character " << int(c);
    const std::string letters = Letters(entry);
    // Spaces, punctuation and case don't count: "Oi suullinen illuusio!" becomes
    // "oisuullinenilluusio", which reads the same backwards.
    EXPECT_EQ(letters, std::string(letters.rbegin(), letters.rend()));
    // Keyed by the folded letters, so two entries that differ only in punctuation or case count as
    // duplicates.
    EXPECT_TRUE(seen.insert(letters).second) << "the same letters as another entry";
    const int here = static_cast<int>(std::count(entry.begin(), entry.end(), kUmlautA));
    umlauts += here;
    entriesWithUmlaut += here > 0;
  }
  // The totals catch an ä turned into a plain a on both sides of an entry, which would still be a
  // palindrome of allowed characters.
  EXPECT_EQ(umlauts, 22);
  EXPECT_EQ(entriesWithUmlaut, 6);
}

}  // namespace
