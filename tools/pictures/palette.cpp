// The shared palette: the pictures' colours in ascending order, with the fixed entries pinned.
#include <map>
#include <set>
#include <stdexcept>

#include "pictures.hpp"

namespace pictures {

namespace {

// Builds one palette for all pictures and maps their pixels to it. The fixed entries cut the
// palette into runs; the drawn colours that sort between two of them fill the run, and unused
// filler colours take up what is left, so each fixed colour lands on its index. BuildPalette
// throws when the drawn colours break this plan, and ColourPlan reports how full the runs are.
// ToIndices needs a palette built from a set of pictures that includes its canvas.
struct Fixed {
  int index;
  Rgb colour;
};

// Sorted by index, hence also by colour.
constexpr Fixed kFixed[] = {
    {0, kInk},     {6, kLabel},   {8, kIcon8},      {9, kBody},  {10, kIcon10},
    {11, kIcon11}, {13, kIcon13}, {77, kBorderTop}, {187, kLcd}, {229, kWhite},
};

constexpr int kColours = 230;      // entries 0..229; 230..255 repeat white
// An exact count, not a limit: the other 230 - 207 = 23 entries become fillers.
constexpr int kUsedColours = 207;  // colours that some pixel shows

// Red takes the highest bits, then green, then blue. Fillers compares these keys while the sets
// use the order of Rgb, so the two orders must agree.
std::uint32_t Key(Rgb c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }
Rgb FromKey(std::uint32_t k) {
  return Rgb{static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 8),
             static_cast<std::uint8_t>(k)};
}

std::string Describe(Rgb c) {
  return std::string("(") + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Unused colours that sort strictly between lo and hi and are clear of `taken`: neutral
// greys spread over the run where they fit, so that a palette viewer shows nothing garish.
std::vector<Rgb> Fillers(Rgb lo, Rgb hi, int count, const std::set<Rgb>& taken) {
  std::vector<Rgb> out;
  const std::uint32_t a = Key(lo), b = Key(hi);
  // Steps red evenly between the two ends: from 100 to 140 with a count of 3 the greys are 110,
  // 120 and 130.
  for (int i = 1; i <= count; ++i) {
    const int r = Lerp(lo.r, hi.r, i, count + 1);
    std::uint32_t k =
        Key(Rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r)});
    // With equal reds a grey can miss the gap: between (40,50,0) and (40,90,0) it would be
    // (40,40,40), below lo. The product is taken in 64 bits because a key difference of up to 24
    // bits times i can pass 32.
    if (k <= a || k >= b)  // no grey fits: spread by sort order instead
      k = a + static_cast<std::uint32_t>(static_cast<std::uint64_t>(b - a) * static_cast<std::uint64_t>(i) /
                                         static_cast<std::uint64_t>(count + 1));
    while (k < b && (k <= a || taken.count(FromKey(k)) || (!out.empty() && k <= Key(out.back())))) ++k;
    // The search above only moves up, past drawn colours and the previous filler, so the fillers
    // ascend without repeats; reaching hi means nothing free is left above the starting point.
    if (k >= b) throw std::logic_error(std::string("no room for filler colours below ") + Describe(hi));
    out.push_back(FromKey(k));
  }
  return out;
}

std::set<Rgb> UsedColours(const std::vector<Picture>& pictures) {
  std::set<Rgb> used;
  for (const Picture& p : pictures)
    for (int y = 0; y < p.canvas.height(); ++y)
      for (int x = 0; x < p.canvas.width(); ++x) used.insert(p.canvas.at(x, y));
  return used;
}

// The drawn colours that sort between fixed entry f-1 and fixed entry f.
std::vector<Rgb> Run(const std::set<Rgb>& used, std::size_t f) {
  // upper_bound leaves out the lower fixed colour and lower_bound the upper one. f must be at
  // least 1.
  return {used.upper_bound(kFixed[f - 1].colour), used.lower_bound(kFixed[f].colour)};
}

int Room(std::size_t f) { return kFixed[f].index - kFixed[f - 1].index - 1; }

}  // namespace

std::string ColourPlan(const std::vector<Picture>& pictures, bool listColours) {
  const std::set<Rgb> used = UsedColours(pictures);
  std::string out =
      std::to_string(used.size()) + " colours drawn, " + std::to_string(kUsedColours) + " planned\n";
  for (std::size_t f = 1; f < std::size(kFixed); ++f) {
    const std::vector<Rgb> run = Run(used, f);
    if (Room(f) == 0 && run.empty()) continue;  // neighbouring fixed entries
    out += std::string("  indices ") + std::to_string(kFixed[f - 1].index + 1) + ".." +
           std::to_string(kFixed[f].index - 1) + ": " + std::to_string(run.size()) + " drawn, room " +
           std::to_string(Room(f)) + "\n";
    if (listColours && !run.empty()) {
      out += "   ";
      for (Rgb c : run) {
        out += ' ';
        out += Describe(c);
      }
      out += "\n";
    }
  }
  return out;
}

Palette BuildPalette(const std::vector<Picture>& pictures) {
  const std::set<Rgb> used = UsedColours(pictures);
  // Ink and white are the first and last fixed entries, so a colour outside them would belong to
  // no run. At least one pixel must have been drawn, or begin() has nothing to point to.
  if (*used.begin() < kInk)
    throw std::logic_error(std::string("colour below the ink: ") + Describe(*used.begin()));
  if (*used.rbegin() != kWhite) throw std::logic_error("a colour sorts above white");
  for (const Fixed& fixed : kFixed)
    if (!used.count(fixed.colour))
      throw std::logic_error(std::string("fixed colour ") + Describe(fixed.colour) + " is not drawn");
  bool fits = static_cast<int>(used.size()) == kUsedColours;
  for (std::size_t f = 1; f < std::size(kFixed); ++f)
    fits = fits && static_cast<int>(Run(used, f).size()) <= Room(f);
  // Passing this point means no run exceeds its room, so the filler counts below cannot be
  // negative.
  if (!fits)
    throw std::logic_error("the colours do not fit the palette plan: " + ColourPlan(pictures, false));

  // Each run of indices between two fixed entries holds the drawn colours that sort
  // between them, topped up with unused fillers.
  std::vector<Rgb> entries{kFixed[0].colour};
  for (std::size_t f = 1; f < std::size(kFixed); ++f) {
    std::vector<Rgb> run = Run(used, f);
    for (Rgb filler :
         Fillers(kFixed[f - 1].colour, kFixed[f].colour, Room(f) - static_cast<int>(run.size()), used))
      run.push_back(filler);
    // The fillers were appended behind the drawn colours; the set merges both into ascending
    // order. Indices 1..5 have room for 5, so 3 drawn colours get 2 fillers and the next fixed
    // colour lands on 6.
    const std::set<Rgb> sorted(run.begin(), run.end());
    entries.insert(entries.end(), sorted.begin(), sorted.end());
    if (static_cast<int>(entries.size()) != kFixed[f].index)
      throw std::logic_error(Describe(kFixed[f].colour) + " drifted to index " +
                             std::to_string(entries.size()));
    entries.push_back(kFixed[f].colour);
  }

  Palette palette;
  palette.fill(kWhite);
  for (int i = 0; i < kColours; ++i)
    palette[static_cast<std::size_t>(i)] = entries[static_cast<std::size_t>(i)];
  // Strict ascent also rules out duplicates, so each colour has one index among these entries.
  for (int i = 1; i < kColours; ++i)
    if (!(palette[static_cast<std::size_t>(i - 1)] < palette[static_cast<std::size_t>(i)]))
      throw std::logic_error(std::string("palette out of order at index ") + std::to_string(i));
  for (const Fixed& fixed : kFixed)
    if (palette[static_cast<std::size_t>(fixed.index)] != fixed.colour)
      throw std::logic_error(std::string("fixed entry ") + std::to_string(fixed.index) + " drifted");
  return palette;
}

std::vector<std::uint8_t> ToIndices(const Canvas& c, const Palette& palette) {
  std::map<Rgb, std::uint8_t> index;
  // Stops at kColours so that white maps to 229 and not to a repeat up to 255, an index that
  // EncodePcx refuses.
  for (int i = kColours - 1; i >= 0; --i)
    index[palette[static_cast<std::size_t>(i)]] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(c.width() * c.height()));
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const auto it = index.find(c.at(x, y));
      if (it == index.end()) throw std::logic_error("colour missing from the palette");
      out.push_back(it->second);
    }
  return out;
}

}  // namespace pictures
