#include <optional>
#include <string>
#include <vector>

#include "common/ascii.h"
#include "platform/steam_places.h"

namespace varnek::platform {

namespace {

// Steam's KeyValues text: quoted (or bare) keys, each followed by a quoted value or by a braced
// list of pairs; "//" comments; "[$...]" conditions after a pair.
struct Token {
  enum class Kind { Text, Open, Close } kind = Kind::Text;
  std::string text;
};

// Deeper nesting than any Steam file has is taken as a damaged file.
constexpr int kMaxDepth = 32;

struct Node {
  std::string key;
  std::string value;
  std::vector<Node> children;
  bool is_list = false;
};

std::optional<std::string> quoted(std::string_view text, std::size_t& i) {
  std::string out;
  for (++i; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      ++i;
      return out;
    }
    if (c == '\\' && i + 1 < text.size()) {
      char next = text[++i];
      if (next == 'n') {
        out += '\n';
      } else if (next == 't') {
        out += '\t';
      } else if (next == '\\' || next == '"') {
        out += next;
      } else {
        out += '\\';
        out += next;
      }
      continue;
    }
    out += c;
  }
  return std::nullopt;
}

std::optional<std::vector<Token>> tokens_of(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (ascii::is_space(c)) {
      ++i;
    } else if (text.substr(i, 2) == "//") {
      std::size_t end = text.find('\n', i);
      i = end == std::string_view::npos ? text.size() : end;
    } else if (c == '{' || c == '}') {
      tokens.push_back({c == '{' ? Token::Kind::Open : Token::Kind::Close, {}});
      ++i;
    } else if (c == '[') {
      std::size_t end = text.find(']', i);
      if (end == std::string_view::npos) return std::nullopt;
      i = end + 1;
    } else if (c == '"') {
      auto value = quoted(text, i);
      if (!value) return std::nullopt;
      tokens.push_back({Token::Kind::Text, std::move(*value)});
    } else {
      std::size_t start = i;
      while (i < text.size() && !ascii::is_space(text[i]) && text[i] != '{' && text[i] != '}' &&
             text[i] != '"') {
        ++i;
      }
      tokens.push_back({Token::Kind::Text, std::string(text.substr(start, i - start))});
    }
  }
  return tokens;
}

// The pairs from tokens[i] up to the closing brace of this level (or the end, at the top).
std::optional<std::vector<Node>> pairs_of(const std::vector<Token>& tokens, std::size_t& i,
                                          int depth) {
  std::vector<Node> nodes;
  for (;;) {
    if (i == tokens.size()) {
      if (depth == 0) return nodes;
      return std::nullopt;
    }
    if (tokens[i].kind == Token::Kind::Close) {
      if (depth == 0) return std::nullopt;
      ++i;
      return nodes;
    }
    if (tokens[i].kind != Token::Kind::Text || i + 1 == tokens.size()) return std::nullopt;
    Node node;
    node.key = tokens[i++].text;
    if (tokens[i].kind == Token::Kind::Text) {
      node.value = tokens[i++].text;
    } else if (tokens[i].kind == Token::Kind::Open && depth < kMaxDepth) {
      ++i;
      auto children = pairs_of(tokens, i, depth + 1);
      if (!children) return std::nullopt;
      node.children = std::move(*children);
      node.is_list = true;
    } else {
      return std::nullopt;
    }
    nodes.push_back(std::move(node));
  }
}

// An entry of the list: its "path" in today's form, the value itself in the older one.
std::optional<std::string> entry_path(const Node& entry) {
  if (!entry.is_list) {
    if (ascii::all_digits(entry.key)) return entry.value;
    return std::nullopt;
  }
  for (const Node& field : entry.children) {
    if (!field.is_list && ascii::equal_ignoring_case(field.key, "path")) return field.value;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::filesystem::path> library_folders_in_vdf(std::string_view text) {
  // Steam may write the file with a UTF-8 byte-order mark in front.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto tokens = tokens_of(text);
  if (!tokens) return {};
  std::size_t i = 0;
  auto document = pairs_of(*tokens, i, 0);
  if (!document) return {};
  std::vector<std::filesystem::path> folders;
  for (const Node& top : *document) {
    if (!top.is_list || !ascii::equal_ignoring_case(top.key, "libraryfolders")) continue;
    for (const Node& entry : top.children) {
      auto path = entry_path(entry);
      // A relative path would be taken from the working folder: it names no library.
      if (path && std::filesystem::path(*path).is_absolute()) folders.emplace_back(*path);
    }
    break;
  }
  return folders;
}

}  // namespace varnek::platform
