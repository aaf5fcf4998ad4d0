// The INI editor: a change of one section or key on a file's bytes, by the parser's rules.
#include <cstddef>
#include <string>
#include <vector>

#include "cp936_text.h"
#include "qirra/codepage.h"
#include "qirra/ini.h"
#include "qirra/ini_edit.h"

namespace qirra::ini {
namespace {

using detail::HeaderName;
using detail::IsComment;
using detail::KeyName;
using detail::Trim;

struct Line {
  std::string_view text;  // in the working text's encoding, without its line end
  std::string_view end;
  std::string cp936;  // the line as the reader sees it
};

// A file's text in a form whose lines can be cut byte-wise: code page 936 bytes as they stand,
// or UTF-8 (a UTF-16 file is decoded and encoded again when it is written back).
class Working {
 public:
  bool Open(std::string_view file, std::string& problem) {
    int bomLength = 0;
    if (!DetectByteOrderMark(file, encoding_, bomLength)) {
      encoding_ = Encoding::kCp936;
      text_.assign(file);
    } else {
      bom_.assign(file.substr(0, static_cast<std::size_t>(bomLength)));
      std::string_view body = file.substr(static_cast<std::size_t>(bomLength));
      if (encoding_ == Encoding::kUtf8) {
        text_.assign(body);
      } else if (!ConvertEncoding(body, encoding_, Encoding::kUtf8, text_)) {
        problem = "its text is not valid UTF-16, as its byte-order mark says";
        return false;
      }
    }
    detail::ForEachLine(text_, [&](std::string_view text, std::string_view end) {
      Line line{text, end, {}};
      if (encoding_ == Encoding::kCp936)
        line.cp936.assign(text);
      else
        Utf8ToCp936(text, line.cp936, /*replace=*/true);  // as the reader converts the file
      // The first line end, by its own bytes (CR LF, LF or CR).
      if (eol_ == nullptr && !end.empty())
        eol_ = end == "\r\n" ? "\r\n" : end == "\n" ? "\n" : "\r";
      lines_.push_back(std::move(line));
    });
    if (eol_ == nullptr) eol_ = "\n";
    return true;
  }

  const std::vector<Line>& lines() const { return lines_; }
  std::string_view eol() const { return eol_; }

  // Code page 936 text, "\n" ending its lines, in the working encoding and line end.
  bool New(std::string_view cp936, std::string& out, std::string& problem) const {
    std::string text;
    if (encoding_ == Encoding::kCp936) {
      text.assign(cp936);
    } else if (!Cp936ToUtf8(cp936, text)) {
      problem = "the text to write is no code page 936 text";
      return false;
    }
    out.clear();
    for (char c : text) {
      if (c == '\n')
        out += eol_;
      else
        out += c;
    }
    return true;
  }

  // The file's bytes for the working text `text`.
  bool Close(const std::string& text, std::string& out, std::string& problem) const {
    if (encoding_ == Encoding::kCp936 || encoding_ == Encoding::kUtf8) {
      out = bom_ + text;
      return true;
    }
    std::string encoded;
    if (!ConvertEncoding(text, Encoding::kUtf8, encoding_, encoded)) {
      problem = "the text cannot be written back as UTF-16";
      return false;
    }
    out = bom_ + encoded;
    return true;
  }

 private:
  Encoding encoding_ = Encoding::kCp936;
  std::string bom_;
  std::string text_;
  const char* eol_ = nullptr;  // a literal: "\r\n", "\n" or "\r"
  std::vector<Line> lines_;
};

bool IsHeader(const Line& line) {
  std::string_view name;
  return HeaderName(line.cp936, name);
}

bool IsHeaderOf(const Line& line, std::string_view section) {
  std::string_view name;
  return HeaderName(line.cp936, name) && NamesEqual(name, Trim(section));
}

bool IsBlankOrComment(const Line& line) {
  return Trim(line.cp936).empty() || IsComment(line.cp936);
}

void Append(std::string& text, const Line& line) {
  text.append(line.text);
  text.append(line.end);
}

// Ends the text with a line end (unless it is empty), so that a line can follow.
void EndLine(std::string& text, std::string_view eol) {
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += eol;
}

// Where the body of the section whose header is lines[header] ends (the next header or the
// end), and where its trailing run of blank and comment lines starts.
void BodyOf(const std::vector<Line>& lines, std::size_t header, std::size_t& end,
            std::size_t& tail) {
  end = header + 1;
  while (end < lines.size() && !IsHeader(lines[end])) ++end;
  tail = end;
  while (tail > header + 1 && IsBlankOrComment(lines[tail - 1])) --tail;
}

std::string HeaderText(std::string_view section) {
  // Appended rather than "[" + ..., which GCC 12 mistakes for an overlapping copy (-Wrestrict).
  std::string header = "[";
  header.append(section).append("]\n");
  return header;
}

}  // namespace

bool ReplaceSection(std::string_view file, std::string_view name, std::string_view lines,
                    std::string& out, std::string& problem) {
  Working w;
  std::string body;
  if (!w.Open(file, problem) || !w.New(lines, body, problem)) return false;
  const std::vector<Line>& all = w.lines();
  std::string text;
  bool placed = false;
  for (std::size_t i = 0; i < all.size();) {
    if (!IsHeaderOf(all[i], name)) {
      Append(text, all[i++]);
      continue;
    }
    std::size_t end = 0, tail = 0;
    BodyOf(all, i, end, tail);
    if (!placed) {
      Append(text, all[i]);
      EndLine(text, w.eol());
      text += body;
      placed = true;
    }
    for (std::size_t j = tail; j < end; ++j) Append(text, all[j]);
    i = end;
  }
  if (!placed) {
    std::string header;
    if (!w.New(HeaderText(Trim(name)), header, problem)) return false;
    EndLine(text, w.eol());
    text += header + body;
  }
  return w.Close(text, out, problem);
}

bool SetValue(std::string_view file, std::string_view section, std::string_view key,
              std::string_view value, std::string& out, std::string& problem) {
  Working w;
  std::string line;
  if (!w.Open(file, problem) ||
      !w.New(std::string(Trim(key)) + " = " + std::string(value) + "\n", line, problem))
    return false;
  const std::vector<Line>& all = w.lines();
  std::size_t header = 0;
  while (header < all.size() && !IsHeaderOf(all[header], section)) ++header;
  std::string text;
  if (header == all.size()) {
    std::string added;
    if (!w.New(HeaderText(Trim(section)), added, problem)) return false;
    for (const Line& l : all) Append(text, l);
    EndLine(text, w.eol());
    return w.Close(text + added + line, out, problem);
  }
  std::size_t end = 0, tail = 0;
  BodyOf(all, header, end, tail);
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t found = kNone;
  for (std::size_t j = header + 1; j < end && found == kNone; ++j) {
    std::string_view name;
    if (!IsComment(all[j].cp936) && KeyName(all[j].cp936, name) && NamesEqual(name, Trim(key)))
      found = j;
  }
  std::string written;
  if (found != kNone) {
    // What stands before the value stays: the key as written, '=' and the blanks after it.
    std::string_view was = all[found].text;
    std::size_t at = was.find('=') + 1;
    while (at < was.size() && (was[at] == ' ' || was[at] == '\t')) ++at;
    std::string cp936Value;
    if (!w.New(value, cp936Value, problem)) return false;
    written = std::string(was.substr(0, at)) + cp936Value;
  }
  for (std::size_t j = 0; j < all.size(); ++j) {
    if (j == found) {
      text += written;
      text += all[j].end;
      continue;
    }
    if (found == kNone && j == tail) {
      EndLine(text, w.eol());
      text += line;
    }
    Append(text, all[j]);
  }
  if (found == kNone && tail == all.size()) {
    EndLine(text, w.eol());
    text += line;
  }
  return w.Close(text, out, problem);
}

}  // namespace qirra::ini
