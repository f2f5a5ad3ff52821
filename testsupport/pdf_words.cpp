#include "testsupport/pdf_words.h"

#include <spawn.h>
#include <sys/wait.h>

#include <regex>

#include "platform/numtext.h"
#include "testsupport/temp_dir.h"

extern char** environ;

namespace {

// Runs the program (looked up on PATH) with the arguments and waits for it;
// true when it exits with 0.
bool Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Unescape(std::string text) {
  static const std::pair<std::string, std::string> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : kEntities)
    for (std::size_t at = text.find(entity); at != std::string::npos;
         at = text.find(entity, at + plain.size()))
      text.replace(at, entity.size(), plain);
  return text;
}

double Number(const std::ssub_match& text) {
  return ParseDouble(text.str()).value_or(0);
}

}  // namespace

std::vector<PdfPage> ReadPdfPages(const std::filesystem::path& pdf) {
  TempDir dir;
  const auto html = dir / "words.html";
  if (!Run({"pdftotext", "-bbox", pdf.string(), html.string()})) return {};
  const std::string text = ReadFileText(html);
  static const std::regex page(R"re(<page width="([\d.]+)" height="([\d.]+)">)re");
  static const std::regex word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::vector<PdfPage> pages;
  std::size_t at = 0;
  std::smatch m;
  while (std::regex_search(text.begin() + std::ptrdiff_t(at), text.end(), m, page)) {
    PdfPage p;
    p.width = Number(m[1]);
    p.height = Number(m[2]);
    const std::size_t start = at + std::size_t(m.position(0) + m.length(0));
    std::size_t end = text.find("</page>", start);
    if (end == std::string::npos) end = text.size();
    const std::string body = text.substr(start, end - start);
    for (auto it = std::sregex_iterator(body.begin(), body.end(), word);
         it != std::sregex_iterator(); ++it) {
      const std::smatch& w = *it;
      p.words.push_back({Number(w[1]), Number(w[2]), Number(w[3]), Number(w[4]), Unescape(w[5])});
    }
    pages.push_back(std::move(p));
    at = end;
  }
  return pages;
}

bool RenderPdfPage(const std::filesystem::path& pdf, int page, int dotsPerInch,
                   const std::filesystem::path& png) {
  std::filesystem::path prefix = png;
  prefix.replace_extension();
  const std::string n = std::to_string(page);
  return Run({"pdftoppm", "-png", "-r", std::to_string(dotsPerInch), "-f", n, "-l", n,
              "-singlefile", pdf.string(), prefix.string()}) &&
         std::filesystem::exists(png);
}
