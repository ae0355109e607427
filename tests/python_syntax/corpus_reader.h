// Reader of the corpus files written by tests/python_syntax/corpus.py: entries of a byte count, a
// line feed, that many bytes of source, a line feed, one line of expected dump and a line feed.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace yelmo::python_syntax::corpus {

struct Entry {
  std::string source;
  std::string dump;
};

inline bool read_corpus(const std::string& path, std::vector<Entry>& entries) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string data = buffer.str();
  size_t p = 0;
  while (p < data.size()) {
    size_t newline = data.find('\n', p);
    if (newline == std::string::npos) return false;
    size_t length = std::stoul(data.substr(p, newline - p));
    p = newline + 1;
    Entry entry;
    entry.source = data.substr(p, length);
    p += length + 1;
    newline = data.find('\n', p);
    if (newline == std::string::npos) return false;
    entry.dump = data.substr(p, newline - p);
    p = newline + 1;
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace yelmo::python_syntax::corpus
