// Build step: turns data files into C++ sources, so the program carries them without reading disk.
//   embed image NAME FILE.pcx OUT.cpp   the file's bytes, unchanged, as EmbeddedImage NAME
//   embed farewells FILE.txt OUT.cpp    UTF-8 lines as FarewellTable in code page 437
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteIfChanged(const std::string& path, const std::string& text) {
  std::string old;
  if (ReadFile(path, &old) && old == text) return true;  // keeps the build from recompiling it
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out.flush());
}

int Image(const std::string& name, const std::string& in, const std::string& out) {
  std::string bytes;
  if (!ReadFile(in, &bytes)) {
    std::fprintf(stderr, "embed: cannot read %s\n", in.c_str());
    return 1;
  }
  std::ostringstream code;
  code << "// Generated from " << in.substr(in.find_last_of('/') + 1) << " by tools/embed.cpp; do not edit.\n"
       << "#include \"assets/images.h\"\n\nnamespace {\nconst uint8_t kBytes[" << bytes.size() << "] = {";
  for (size_t i = 0; i < bytes.size(); i++) {
    code << (i % 20 == 0 ? "\n   " : "") << ' ' << static_cast<unsigned>(static_cast<uint8_t>(bytes[i]))
         << ',';
  }
  code << "\n};\n}  // namespace\n\nconst EmbeddedImage " << name << " = {kBytes, sizeof kBytes};\n";
  return WriteIfChanged(out, code.str()) ? 0 : 1;
}

// The farewells may hold printable ASCII and "ä", which code page 437 has at 84h.
int Farewells(const std::string& in, const std::string& out) {
  std::string text;
  if (!ReadFile(in, &text)) {
    std::fprintf(stderr, "embed: cannot read %s\n", in.c_str());
    return 1;
  }
  std::vector<std::string> entries;
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    number++;
    std::string cp437;
    for (size_t i = 0; i < line.size(); i++) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (c >= 0x20 && c < 0x7F) {
        cp437 += static_cast<char>(c);
      } else if (c == 0xC3 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0xA4) {
        cp437 += '\x84';
        i++;
      } else {
        std::fprintf(stderr, "%s:%d: character not in the farewell set (byte %02Xh)\n", in.c_str(), number,
                     c);
        return 1;
      }
    }
    entries.push_back(cp437);
  }
  std::ostringstream code;
  code << "// Generated from farewells.txt by tools/embed.cpp; do not edit.\n"
       << "#include \"shell/program.h\"\n\n";
  code << "static_assert(kFarewellCount == " << entries.size() << ", \"farewells.txt has " << entries.size()
       << " lines\");\n\nconst char* const FarewellTable[kFarewellCount] = {\n";
  for (const std::string& e : entries) {
    code << "    \"";
    for (char c : e) {
      if (c == '"' || c == '\\')
        code << '\\' << c;
      else if (c == '\x84')
        code << "\\x84\"\"";
      else
        code << c;
    }
    code << "\",\n";
  }
  code << "};\n";
  return WriteIfChanged(out, code.str()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "image") return Image(args[1], args[2], args[3]);
  if (args.size() == 3 && args[0] == "farewells") return Farewells(args[1], args[2]);
  std::fprintf(stderr, "usage: embed image NAME FILE.pcx OUT.cpp | embed farewells FILE.txt OUT.cpp\n");
  return 2;
}
