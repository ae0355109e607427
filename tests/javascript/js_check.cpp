// Parses JavaScript files and reports, one line per file, "accept <path>" or
// "refuse <path> <offset> <message>". A name ending in ".module.js" is parsed in the module goal,
// any other in the script goal. Paths come from the arguments, or from standard input when none
// are given.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "javascript/parser.h"
#include "javascript/scope.h"

namespace {

void check(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string source = buffer.str();
  const bool module = path.size() >= 10 && path.compare(path.size() - 10, 10, ".module.js") == 0;
  namespace js = yelmo::javascript;
  js::Arena arena;
  auto parsed = js::parse_program(source, module ? js::Goal::Module : js::Goal::Script, arena);
  if (!parsed.ok()) {
    std::cout << "refuse " << path << ' ' << parsed.error().position << ' ' << parsed.error().message << '\n';
    return;
  }
  js::SemanticModel model = js::analyze_scopes(parsed.value(), module ? js::Goal::Module : js::Goal::Script);
  if (!model.errors.empty()) {
    std::cout << "refuse " << path << ' ' << model.errors[0].position << ' ' << model.errors[0].message << '\n';
    return;
  }
  std::cout << "accept " << path << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) check(argv[i]);
  } else {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty()) check(line);
    }
  }
  return 0;
}
