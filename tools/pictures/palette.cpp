// The shared palette: the pictures' colours in ascending order, with the fixed entries pinned.
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

#include "pictures.hpp"

namespace pictures {

namespace {

struct Fixed {
    int index;
    Rgb colour;
};

// Sorted by index, hence also by colour.
constexpr Fixed kFixed[] = {
    {0, kInk},     {6, kLabel},      {8, kIcon8},  {9, kBody},    {10, kIcon10},
    {11, kIcon11}, {13, kIcon13},    {77, kBorderTop}, {187, kLcd}, {229, kWhite},
};

constexpr int kColours = 230;     // entries 0..229; 230..255 repeat white
constexpr int kUsedColours = 207; // colours that some pixel shows

std::uint32_t Key(Rgb c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }
Rgb FromKey(std::uint32_t k) {
    return Rgb{static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 8),
               static_cast<std::uint8_t>(k)};
}

std::string Describe(Rgb c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Unused colours that sort strictly between lo and hi, spread evenly and clear of `taken`.
std::vector<Rgb> Fillers(Rgb lo, Rgb hi, int count, const std::set<Rgb>& taken) {
    std::vector<Rgb> out;
    const std::uint32_t a = Key(lo), b = Key(hi);
    for (int i = 1; i <= count; ++i) {
        std::uint32_t k = a + static_cast<std::uint32_t>(
                                  static_cast<std::uint64_t>(b - a) * i / (count + 1));
        while (k < b && (k <= a || taken.count(FromKey(k)) ||
                         (!out.empty() && k <= Key(out.back()))))
            ++k;
        if (k >= b) throw std::logic_error("no room for filler colours below " + Describe(hi));
        out.push_back(FromKey(k));
    }
    return out;
}

}  // namespace

Palette BuildPalette(const std::vector<Picture>& pictures) {
    std::set<Rgb> used;
    for (const Picture& p : pictures)
        for (int y = 0; y < p.canvas.height(); ++y)
            for (int x = 0; x < p.canvas.width(); ++x) used.insert(p.canvas.at(x, y));
    if (*used.begin() < kInk) throw std::logic_error("colour below the ink: " + Describe(*used.begin()));
    if (*used.rbegin() != kWhite) throw std::logic_error("a colour sorts above white");

    // Each run of indices between two fixed entries holds the drawn colours that sort
    // between them, topped up with unused fillers. A report of every run goes with any error.
    std::vector<std::vector<Rgb>> runs;
    std::string report;
    bool fits = true;
    for (std::size_t f = 1; f < std::size(kFixed); ++f) {
        const Fixed& prev = kFixed[f - 1];
        const Fixed& next = kFixed[f];
        const int room = next.index - prev.index - 1;
        runs.emplace_back(used.upper_bound(prev.colour), used.lower_bound(next.colour));
        const int n = static_cast<int>(runs.back().size());
        fits = fits && n <= room;
#ifdef PICTURES_DRAFT
        for (Rgb c : runs.back()) std::fprintf(stderr, " %s", Describe(c).c_str());
        std::fprintf(stderr, "\n");
#endif
        report += "\n  indices " + std::to_string(prev.index + 1) + ".." +
                  std::to_string(next.index - 1) + ": " + std::to_string(n) + " drawn, room " +
                  std::to_string(room);
    }
    for (const Fixed& fixed : kFixed)
        if (!used.count(fixed.colour))
            throw std::logic_error("fixed colour " + Describe(fixed.colour) + " is not drawn");
#ifdef PICTURES_DRAFT
    if (!fits) 
#else
    if (!fits || static_cast<int>(used.size()) != kUsedColours)
#endif
        throw std::logic_error("the pictures show " + std::to_string(used.size()) +
                               " colours, the palette plan is for " +
                               std::to_string(kUsedColours) + report);

    std::vector<Rgb> entries{kFixed[0].colour};
    for (std::size_t f = 1; f < std::size(kFixed); ++f) {
        const Fixed& prev = kFixed[f - 1];
        const Fixed& next = kFixed[f];
        std::vector<Rgb>& run = runs[f - 1];
        const int room = next.index - prev.index - 1;
        for (Rgb filler : Fillers(prev.colour, next.colour, room - static_cast<int>(run.size()), used))
            run.push_back(filler);
        const std::set<Rgb> sorted(run.begin(), run.end());
        entries.insert(entries.end(), sorted.begin(), sorted.end());
        if (static_cast<int>(entries.size()) != next.index)
            throw std::logic_error(Describe(next.colour) + " drifted to index " +
                                   std::to_string(entries.size()));
        entries.push_back(next.colour);
    }

    Palette palette;
    palette.fill(kWhite);
    for (int i = 0; i < kColours; ++i) palette[static_cast<std::size_t>(i)] = entries[static_cast<std::size_t>(i)];
    for (int i = 1; i < kColours; ++i)
        if (!(palette[static_cast<std::size_t>(i - 1)] < palette[static_cast<std::size_t>(i)]))
            throw std::logic_error("palette out of order at index " + std::to_string(i));
    for (const Fixed& fixed : kFixed)
        if (palette[static_cast<std::size_t>(fixed.index)] != fixed.colour)
            throw std::logic_error("fixed entry " + std::to_string(fixed.index) + " drifted");
    return palette;
}

std::vector<std::uint8_t> ToIndices(const Canvas& c, const Palette& palette) {
    std::map<Rgb, std::uint8_t> index;
    for (int i = kColours - 1; i >= 0; --i) index[palette[static_cast<std::size_t>(i)]] = static_cast<std::uint8_t>(i);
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
