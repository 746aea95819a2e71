// Parse benchmark: a generated document of realistic shape (about 20 MB by default), measured in
// one run as (a) the CommonMark parser alone with the same extensions and options, parse and free,
// and (b) parse plus document_response_body. Each measurement runs in a child process of its own
// so that its peak memory is its own.
//
//   vorn-bench-parse [MEGABYTES]      generate and measure
//   vorn-bench-parse --file FILE      measure on a file instead
//   vorn-bench-parse --write FILE [MEGABYTES]   only write the generated document
//   vorn-bench-parse --shapes [MEGABYTES]       time the pipeline on the delimiter shapes that
//                                               make the parser quadratic (goal: under 2 s each)
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "markdown/ast.h"
#include "markdown/parser.h"
#include "markdown/superscript.h"

namespace {

// ---- the document -------------------------------------------------------------------------------

struct Rng {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<std::uint32_t>(s >> 11);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

const char* WORDS[] = {"the", "reader", "document", "renders", "quickly", "with", "tables", "and", "lists",
                       "of", "notes", "über", "naïve", "café", "résumé", "system", "parser", "memory",
                       "layout", "value", "function", "a", "is", "to", "in", "for", "on", "that", "by",
                       "heading", "section", "chapter", "example", "output", "input", "stream", "ΣΑΒ"};
constexpr int WORD_COUNT = sizeof(WORDS) / sizeof(WORDS[0]);

void sentence(Rng& r, std::string& out, int words) {
  for (int i = 0; i < words; ++i) {
    if (i) out += ' ';
    // Inline markup on about one word in ten, as in technical prose.
    std::uint32_t k = r.below(1000);
    const char* w = WORDS[r.below(WORD_COUNT)];
    if (k < 30) out += std::string("*") + w + "*";
    else if (k < 50) out += std::string("**") + w + "**";
    else if (k < 65) out += std::string("[") + w + "](https://example.com/" + w + ")";
    else if (k < 80) out += std::string("`") + w + "()`";
    else if (k < 85) out += "$x_" + std::to_string(r.below(9)) + "^2$";
    else if (k < 87) out += "x^2^";
    else if (k < 90) out += "~~old~~";
    else if (k < 100) out += "\"quoted\"";
    else out += w;
  }
  out += ". ";
}

std::string generate(std::size_t bytes) {
  Rng r;
  std::string out;
  out.reserve(bytes + 4096);
  out += "---\ntitle: Benchmark document\nauthor: Vorn\ndate: 2026-12-19\ntags: [bench, parse]\n---\n\n";
  int section = 0;
  int footnote = 0;
  while (out.size() < bytes) {
    ++section;
    out += "# Chapter " + std::to_string(section) + " of the document\n\n";
    for (int p = 0; p < 4; ++p) {
      sentence(r, out, 12 + static_cast<int>(r.below(20)));
      sentence(r, out, 8 + static_cast<int>(r.below(20)));
      if (r.below(4) == 0) out += "See the note[^n" + std::to_string(++footnote) + "].";
      out += "\n\n";
    }
    out += "## Details " + std::to_string(section) + "\n\n";
    for (int i = 0; i < 5; ++i) {
      out += r.below(3) == 0 ? "- [x] " : "- ";
      sentence(r, out, 6 + static_cast<int>(r.below(8)));
      out += "\n";
    }
    out += "\n1. first\n2. second with *emphasis*\n3. third\n\n";
    out += "| Name | Value | Note |\n|:-----|:-----:|-----:|\n";
    for (int i = 0; i < 6; ++i) {
      out += "| row " + std::to_string(i) + " | " + std::to_string(r.below(1000)) + " | " +
             WORDS[r.below(WORD_COUNT)] + " `code` |\n";
    }
    out += "\n```cpp\nint main() {\n  return " + std::to_string(r.below(100)) + ";\n}\n```\n\n";
    out += "$$\n\\sum_{i=0}^{n} i = \\frac{n(n+1)}{2}\n$$\n\n";
    out += "> A quote with **strong** words and a link to https://example.org/page.\n\n";
    if (section % 10 == 0) out += "```mermaid\ngraph TD; A-->B;\n```\n\n---\n\n";
  }
  for (int i = 1; i <= footnote; ++i) out += "[^n" + std::to_string(i) + "]: Footnote text " + std::to_string(i) + ".\n";
  return out;
}

// ---- measurements -------------------------------------------------------------------------------

void cmark_alone(const std::string& text) {
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* p = cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_SMART);
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
    cmark_parser_attach_syntax_extension(p, cmark_find_syntax_extension(name));
  }
  cmark_parser_attach_syntax_extension(p, vorn_lib::markdown::superscript::extension());
  cmark_parser_feed(p, text.data(), text.size());
  cmark_node* root = cmark_parser_finish(p);
  cmark_parser_free(p);
  cmark_node_free(root);
}

std::size_t pipeline(const std::string& text) {
  auto doc = vorn_lib::markdown::parser::parse(text);
  if (!doc) return 0;
  std::string body = vorn_lib::markdown::ast::document_response_body(std::move(doc).value());
  return body.size();
}

struct Measure {
  double seconds = 0;
  double cpu = 0;  // user + system time of the child: steadier than wall time on a busy machine
  long peak_kb = 0;
  std::size_t output = 0;
};

// Runs `what` once in a child process; answers its time and peak resident memory.
template <typename F>
Measure in_child(F what) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    auto t0 = std::chrono::steady_clock::now();
    std::size_t out = what();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%.6f %zu", s, out);
    if (write(fds[1], buf, static_cast<std::size_t>(n)) < 0) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  char buf[64] = {0};
  ssize_t got = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  Measure m;
  if (got > 0) std::sscanf(buf, "%lf %zu", &m.seconds, &m.output);
  m.peak_kb = ru.ru_maxrss;
  m.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
          static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  return m;
}

std::string repeat(std::string_view piece, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out.append(piece);
  return out;
}

// The shapes, each about `bytes` long; every one took over a minute at 1 MiB before the guard.
int shapes(std::size_t bytes) {
  struct Shape {
    const char* name;
    std::string text;
  };
  const Shape list[] = {
      {"smart quotes (\"a)", repeat("\"a", bytes)},
      {"apostrophes after an opener", " '" + repeat("a'", bytes)},
      {"~~a then a~", repeat("~~a ", bytes / 2) + repeat("a~ ", bytes / 2)},
      {"~a then a~~", repeat("~a ", bytes / 2) + repeat("a~~ ", bytes / 2)},
      {"www.a_b_", repeat("www.a_b_", bytes)},
      {"a.a@ lines", repeat(repeat("a.a@", 8000) + "\n", bytes)},
  };
  for (const Shape& shape : list) {
    Measure m = in_child([&] {
      alarm(300);  // a quadratic blow-up ends the run instead of stalling it
      return pipeline(shape.text);
    });
    std::printf("%-28s %5.1f MiB  %6.3f s wall  %6.3f s cpu\n", shape.name,
                static_cast<double>(shape.text.size()) / (1 << 20), m.seconds, m.cpu);
  }
  return 0;
}

long self_rss_kb() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  std::string text;
  if (argc >= 3 && std::strcmp(argv[1], "--write") == 0) {
    std::size_t mb = argc >= 4 ? std::stoul(argv[3]) : 20;
    std::ofstream(argv[2], std::ios::binary) << generate(mb << 20);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--shapes") == 0) {
    pipeline("# warm *up*\n");
    return shapes((argc >= 3 ? std::stoul(argv[2]) : 1) << 20);
  }
  if (argc >= 3 && std::strcmp(argv[1], "--file") == 0) {
    std::ifstream f(argv[2], std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    text = ss.str();
  } else {
    std::size_t mb = argc >= 2 ? std::stoul(argv[1]) : 20;
    text = generate(mb << 20);
  }
  // Touch the parser once so that one-time set-up is not measured.
  pipeline("# warm *up*\n");
  long base_kb = self_rss_kb();
  const int RUNS = 3;
  Measure a, b;
  a.seconds = b.seconds = a.cpu = b.cpu = 1e9;
  for (int i = 0; i < RUNS; ++i) {
    Measure ma = in_child([&] {
      cmark_alone(text);
      return std::size_t{0};
    });
    Measure mb = in_child([&] { return pipeline(text); });
    a.seconds = std::min(a.seconds, ma.seconds);
    b.seconds = std::min(b.seconds, mb.seconds);
    a.cpu = std::min(a.cpu, ma.cpu);
    b.cpu = std::min(b.cpu, mb.cpu);
    a.peak_kb = std::max(a.peak_kb, ma.peak_kb);
    b.peak_kb = std::max(b.peak_kb, mb.peak_kb);
    b.output = mb.output;
  }
  double mib = static_cast<double>(text.size()) / (1 << 20);
  // Peak memory of a run beyond what the process held before it (the input text is part of that).
  auto growth = [&](const Measure& m) { return static_cast<double>(m.peak_kb - base_kb) / 1024.0; };
  std::printf("input: %.1f MiB, JSON output: %.1f MiB\n", mib, static_cast<double>(b.output) / (1 << 20));
  std::printf("best of %d runs, each in a child process\n", RUNS);
  std::printf("(a) cmark-gfm parse + free:          %.3f s wall, %.3f s cpu  peak +%.0f MiB = %.1fx input\n",
              a.seconds, a.cpu, growth(a), growth(a) / mib);
  std::printf("(b) parse + document_response_body:  %.3f s wall, %.3f s cpu  peak +%.0f MiB = %.1fx input\n",
              b.seconds, b.cpu, growth(b), growth(b) / mib);
  std::printf("ratio b/a: %.2f wall, %.2f cpu (goal <= 1.5)\n", b.seconds / a.seconds, b.cpu / a.cpu);
  std::printf("peak memory of (b), input included: %.1fx input (goal <= 12); (a) input included: %.1fx\n",
              (growth(b) + mib) / mib, (growth(a) + mib) / mib);
  return 0;
}
