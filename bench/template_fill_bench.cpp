// Filling a document template of N fields, as the document commands fill
// one: a third of the fields typed plainly, a third split by the word
// processor's control words and groups, a third drawn as rows of boxes.
// The time of one fill grows with the number of fields (the fit is
// reported as the complexity).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/docs/rtf_template.h"
#include "shared/templates/template_fields.h"

namespace {

std::filesystem::path WriteTemplate(int fields) {
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Times New Roman;}}"
      "{\\info{\\creatim\\yr2025\\mo3\\dy1}}\\paperw11906\\paperh16838 ";
  for (int i = 0; i < fields; ++i) {
    switch (i % 3) {
      case 0:
        rtf += "\\pard <ИМЕ> "_cp;
        break;
      case 1:
        rtf += "<{\\b ФА}{\\lang1026 МИ}ЛИЯ>\\par "_cp;
        break;
      default:
        rtf += "<М\\cell Е\\cell С\\cell Е\\cell Ц>\\cell "_cp;
        break;
    }
  }
  rtf += "}";
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("template_fill_bench_" + std::to_string(getpid()) + ".rtf");
  return WriteWholeFile(path, std::string_view(rtf)) ? path : std::filesystem::path();
}

std::optional<TemplateFieldFill> BenchFields(std::string_view name) {
  if (name == "ИМЕ"_cp.view()) return TemplateFieldFill{"Петър Иванов"_cp, {}};
  if (name == "ФАМИЛИЯ"_cp.view()) return TemplateFieldFill{"Георгиев {<>}"_cp, {}};
  if (name == "МЕСЕЦ"_cp.view()) return TemplateFieldFill{"МАРТ"_cp, "МЕСЕЦ"_cp};
  return std::nullopt;
}

void BM_FillTemplate(benchmark::State& state) {
  const int fields = int(state.range(0));
  const std::filesystem::path path = WriteTemplate(fields);
  if (path.empty()) return state.SkipWithError("the template could not be written");
  for (auto _ : state) {
    state.PauseTiming();
    RTFWordDocument document;
    if (!document.Load(path)) return state.SkipWithError("the template could not be read");
    state.ResumeTiming();
    if (FillTemplateFields(document, 0, BenchFields) != fields)
      return state.SkipWithError("not every field was filled");
  }
  std::error_code ec;
  std::filesystem::remove(path, ec);
  state.SetComplexityN(fields);
}

BENCHMARK(BM_FillTemplate)
    ->RangeMultiplier(2)
    ->Range(2500, 40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
