#include "shared/templates/shipped_templates.h"

#include <array>
#include <deque>

#include "platform/codepage.h"
#include "shared/core/files.h"

namespace {

// A template as its paragraphs: "# " starts a centred bold heading, an empty
// line is an empty paragraph; the text is UTF-8 here and 1251 in the file.
struct Shipped {
  std::string_view fileName;
  std::vector<std::string_view> paragraphs;
};

std::string Rtf(const std::vector<std::string_view>& paragraphs) {
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\froman\\fcharset204 Times New Roman;}}"
      "{\\info{\\creatim\\yr2025\\mo1\\dy1\\hr0\\min0}}\n"
      "\\paperw11906\\paperh16838\\margl1418\\margr1134\\margt1134\\margb1134\\f0\\fs24\n";
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::string_view paragraph : paragraphs) {
    const bool heading = paragraph.starts_with("# ");
    if (heading) paragraph.remove_prefix(2);
    rtf += heading ? "\\pard\\qc\\b " : "\\pard\\qj ";
    for (const char c : cp1251::FromUtf8(paragraph)) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x80) {
        rtf += "\\'";
        rtf += kHex[byte >> 4];
        rtf += kHex[byte & 15];
      } else {
        if (c == '\t') {
          rtf += "\\tab ";
          continue;
        }
        if (c == '\\' || c == '{' || c == '}') rtf += '\\';
        rtf += c;
      }
    }
    rtf += heading ? "\\b0\\par\n" : "\\par\n";
  }
  rtf += "}\n";
  return rtf;
}

const std::vector<Shipped>& Templates() {
  static const std::vector<Shipped> templates = [] {
    std::vector<Shipped> list;
    list.push_back(
        {"Contract.rtf",
         {"# ТРУДОВ ДОГОВОР", "# № <ТД, НОМЕР_ТД> от <ТД, ДАТА_ТД>", "",
          "Днес, <ТД, ДАТА_ТД>, в гр. <РАБ, НАС_МЯСТО> между:",
          "1. <РАБ, ИМЕ>, БУЛСТАТ <РАБ, БУЛСТАТ>, със седалище и адрес на управление "
          "<РАБ, АДРЕС>, представлявано от <ПРЕД, ИМЕ> <ПРЕД, ПРЕЗИМЕ> <ПРЕД, ФАМИЛИЯ>, "
          "<ПРЕД, ДЛЪЖНОСТ>, наричано по-долу РАБОТОДАТЕЛ, и",
          "2. <ОД, ИМЕ> <ОД, ПРЕЗИМЕ> <ОД, ФАМИЛИЯ>, ЕГН <ОД, ЕГН>, лична карта № <ОД, ЛК_НОМЕР>, "
          "издадена на <ОД, ЛК_ДАТА> от <ОД, ЛК_ИЗДАТЕЛ>, наричан по-долу РАБОТНИК (СЛУЖИТЕЛ),",
          "на основание <ТД, ОСНОВАНИЕ> се сключи настоящият трудов договор.",
          "1. Договорът влиза в сила от <ТД, ОТ_ДАТА_ТД> и е със срок: <ТД, СРОК_ТД>.",
          "2. Работно време: <ОД, РАБ_ВРЕМЕ> дневно.",
          "3. Основно месечно трудово възнаграждение: <ТД, ОТВ_ТД>.",
          "4. Допълнително възнаграждение за придобит трудов стаж и професионален опит: "
          "<СУМА_ПКС>.",
          "5. Основен платен годишен отпуск: <ГОД_ОТП> работни дни; допълнителен платен "
          "годишен отпуск: <ДОП_ОТП1> и <ДОП_ОТП2> работни дни.",
          "", "РАБОТОДАТЕЛ: ....................\tРАБОТНИК (СЛУЖИТЕЛ): ...................."}});
    list.push_back(
        {"Annex.rtf",
         {"# ДОПЪЛНИТЕЛНО СПОРАЗУМЕНИЕ", "# № <ДС, НОМЕР_ДС> от <ДС, ДАТА_ДС>",
          "# към трудов договор № <ТД, НОМЕР_ТД> от <ТД, ДАТА_ТД>", "",
          "Днес, <ДС, ДАТА_ДС>, в гр. <РАБ, НАС_МЯСТО> между <РАБ, ИМЕ>, БУЛСТАТ <РАБ, БУЛСТАТ>, "
          "представлявано от <ПРЕД, ИМЕ> <ПРЕД, ПРЕЗИМЕ> <ПРЕД, ФАМИЛИЯ>, <ПРЕД, ДЛЪЖНОСТ>, и "
          "<ОД, ИМЕ> <ОД, ПРЕЗИМЕ> <ОД, ФАМИЛИЯ>, ЕГН <ОД, ЕГН>, се сключи настоящото "
          "допълнително споразумение за следното:",
          "1. Считано от <ДС, ОТ_ДАТА_ДС> основното месечно трудово възнаграждение се изменя от "
          "<ДС, ОТВ_ОТ> на <ДС, ОТВ_НА>.",
          "2. Работното време се изменя от <ДС, РАБ_ВРЕМЕ_ОТ> на <ДС, РАБ_ВРЕМЕ_НА> дневно.",
          "3. Допълнително възнаграждение за придобит трудов стаж и професионален опит: "
          "<СУМА_ПКС>.",
          "4. Основен платен годишен отпуск: <ГОД_ОТП> работни дни; допълнителен платен "
          "годишен отпуск: <ДОП_ОТП1> и <ДОП_ОТП2> работни дни.",
          "", "РАБОТОДАТЕЛ: ....................\tРАБОТНИК (СЛУЖИТЕЛ): ...................."}});
    std::vector<std::string_view> order = {
        "# <РАБ, ИМЕ>",
        "# ЗАПОВЕД",
        "# № ........ / ........ <ГОДИНА> г.",
        "",
        "На основание чл. 155, чл. 173 и чл. 176 от Кодекса на труда",
        "# РАЗРЕШАВАМ:",
        "на <ОД, ИМЕ> <ОД, ПРЕЗИМЕ> <ОД, ФАМИЛИЯ>, ЕГН <ОД, ЕГН>, да ползва <ДНИ> работни дни "
        "отпуск от <ОТ_ДАТА> до <ДО_ДАТА>, както следва:"};
    // One block a taken absence, up to three.
    static constexpr std::array<std::array<std::string_view, 3>, 3> kAbsenceBlocks = {{
        {"<ДНИ1> дни <ОТПУСК1>; <ДНИ1_МГ> дни <ОТПУСК1_МГ>; <ДНИ1_ПМГ> дни <ОТПУСК1_ПМГ>; "
         "<ДНИ1_2009> дни <ОТПУСК1_2009>.",
         "Остатък: <ОСТАТЪК1> дни <ОТПУСК1_ОСТ>; <ОСТАТЪК1_МГ> дни <ОТПУСК1_ОСТ_МГ>; "
         "<ОСТАТЪК1_ПМГ> дни <ОТПУСК1_ОСТ_ПМГ>; <ОСТАТЪК1_2009> дни <ОТПУСК1_ОСТ_2009>.",
         ""},
        {"<ДНИ2> дни <ОТПУСК2>; <ДНИ2_МГ> дни <ОТПУСК2_МГ>; <ДНИ2_ПМГ> дни <ОТПУСК2_ПМГ>; "
         "<ДНИ2_2009> дни <ОТПУСК2_2009>.",
         "Остатък: <ОСТАТЪК2> дни <ОТПУСК2_ОСТ>; <ОСТАТЪК2_МГ> дни <ОТПУСК2_ОСТ_МГ>; "
         "<ОСТАТЪК2_ПМГ> дни <ОТПУСК2_ОСТ_ПМГ>; <ОСТАТЪК2_2009> дни <ОТПУСК2_ОСТ_2009>.",
         ""},
        {"<ДНИ3> дни <ОТПУСК3>; <ДНИ3_МГ> дни <ОТПУСК3_МГ>; <ДНИ3_ПМГ> дни <ОТПУСК3_ПМГ>; "
         "<ДНИ3_2009> дни <ОТПУСК3_2009>.",
         "Остатък: <ОСТАТЪК3> дни <ОТПУСК3_ОСТ>; <ОСТАТЪК3_МГ> дни <ОТПУСК3_ОСТ_МГ>; "
         "<ОСТАТЪК3_ПМГ> дни <ОТПУСК3_ОСТ_ПМГ>; <ОСТАТЪК3_2009> дни <ОТПУСК3_ОСТ_2009>.",
         ""},
    }};
    for (const auto& block : kAbsenceBlocks) order.insert(order.end(), block.begin(), block.end());
    order.push_back("<ПРЕД, ДЛЪЖНОСТ>: .................... (<ПРЕД, ИМЕ> <ПРЕД, ФАМИЛИЯ>)");
    list.push_back({"Order.rtf", order});
    list.push_back(
        {"FireOrder.rtf",
         {"# <РАБ, ИМЕ>", "# ЗАПОВЕД", "# за прекратяване на трудово правоотношение", "",
          "На основание .................... от Кодекса на труда прекратявам трудовото "
          "правоотношение с <ОД, ИМЕ> <ОД, ПРЕЗИМЕ> <ОД, ФАМИЛИЯ>, ЕГН <ОД, ЕГН>, по трудов "
          "договор № <ТД, НОМЕР_ТД> от <ТД, ДАТА_ТД>, считано от <ОД, ДО_ДАТА>.",
          "Да се изплати обезщетение по чл. 224 от Кодекса на труда за неизползван платен "
          "годишен отпуск: <ДНИ2> работни дни за текущата година и <ДНИ1> работни дни от "
          "отпуските за 2010 г. и по-рано.",
          "", "<ПРЕД, ДЛЪЖНОСТ>: .................... (<ПРЕД, ИМЕ> <ПРЕД, ФАМИЛИЯ>)"}});
    const std::vector<std::string_view> noticeHead = {
        "# УВЕДОМЛЕНИЕ",
        "# по чл. 62, ал. 5 от Кодекса на труда",
        "",
        "Работодател: <РАБ, ИМЕ>, ЕИК/БУЛСТАТ <РАБ, БУЛСТАТ>, адрес: <РАБ, АДРЕС>",
        "Работник (служител): <ОД, ИМЕ> <ОД, ПРЕЗИМЕ> <ОД, ФАМИЛИЯ>",
        "Вид на идентификатора: <ТИП_ЕГН>; ЕГН/ЛНЧ: <ОД, ЕГН>",
        "Място на работа (код по ЕКАТТЕ): <ЕКАТТЕ>"};
    const auto notice = [&noticeHead](std::string_view name,
                                      std::initializer_list<std::string_view> body) {
      Shipped shipped{name, noticeHead};
      shipped.paragraphs.insert(shipped.paragraphs.end(), body);
      shipped.paragraphs.push_back("");
      shipped.paragraphs.push_back(
          "Дата: ............\tЗа работодателя: ............ (<ПРЕД, ИМЕ> <ПРЕД, ФАМИЛИЯ>)");
      return shipped;
    };
    list.push_back(notice(
        "Notice_62_1.rtf",
        {"Сключен трудов договор № <ТД, НОМЕР_ТД> от <ТД, ДАТА_ТД>, в сила от "
         "<ТД, ОТ_ДАТА_ТД>, срок: <ТД, СРОК_ТД>",
         "Основание: <ТД, ОСНОВАНИЕ>", "Основно месечно трудово възнаграждение: <ТД, ОТВ_ТД>"}));
    list.push_back(notice("Notice_62_2.rtf",
                          {"Допълнително споразумение № <ДС, НОМЕР_ДС> от <ДС, ДАТА_ДС>, в "
                           "сила от <ДС, ОТ_ДАТА_ДС>, към трудов договор № <ТД, НОМЕР_ТД>",
                           "Вид на документа: <ДС, ВИД_ДОКУМЕНТ>", "Основание: <ДС, ОСНОВАНИЕ2>",
                           "Основно месечно трудово възнаграждение: <ДС, ОТВ_НА>"}));
    list.push_back(
        notice("Notice_62_3.rtf", {"Прекратен трудов договор № <ТД, НОМЕР_ТД> от <ТД, ДАТА_ТД>, "
                                   "считано от <ОД, ДО_ДАТА>",
                                   "Основание за прекратяване: <ТД, ОСН_ПР>"}));
    list.push_back(
        {"Main.rtf",
         {"# <РАБ, ИМЕ>", "# ДОКУМЕНТ", "",
          "Работник (служител): <ОД, ИМЕ> <ОД, ПРЕЗИМЕ> <ОД, ФАМИЛИЯ>, ЕГН <ОД, ЕГН>", ""}});
    std::vector<std::string_view> report = {
        "# <РАБ, ИМЕ>",
        "# СПРАВКА ЗА ОТПУСКИТЕ ПРЕЗ <ГОД> г.",
        "",
        "Работник (служител): <ОД, ИМЕ> <ОД, ПРЕЗИМЕ> <ОД, ФАМИЛИЯ>, ЕГН <ОД, ЕГН>",
        "Основен платен годишен отпуск: полагаем <Д1>, остатък <ОД1>",
        "Платен отпуск (код 12060): полагаем <Д2>, остатък <ОД2>",
        "Допълнителен платен отпуск (код 12005): полагаем <Д3>, остатък <ОД3>",
        "Допълнителен платен отпуск (код 12010): полагаем <Д4>, остатък <ОД4>",
        "Остатък <МИН_ГОД>: <ОДМГ>",
        "Остатък за <ПМГ> г. (до 2012 г.: за 2010 г.): <ОДПМГ>",
        "Остатък за 2009 г. и по-рано: <Д2009>",
        "",
        "Ползвани отпуски:"};
    // One row an absence, "РД" last.
    for (int row = 0; row < 8; ++row)
      report.push_back("<No>. <ОТПУСК> от <ОТ_ДАТА> до <ДО_ДАТА>: <РД> работни дни");
    report.push_back("");
    report.push_back("Дата: <ДАТА>");
    list.push_back({"HolidayReport.rtf", report});
    list.push_back(
        {"HolidayRest.rtf",
         {"# <РАБ, ИМЕ>", "# УВЕДОМЛЕНИЕ ЗА ОСТАВАЩ ОТПУСК", "",
          "До <ОД, ИМЕ> <ОД, ПРЕЗИМЕ> <ОД, ФАМИЛИЯ>, ЕГН <ОД, ЕГН>",
          "Уведомяваме Ви, че към <ДАТА> неизползваният Ви платен годишен отпуск е:",
          "за <ГОД> г.: <ОД1>; допълнителен: <ОД3>, <ОД4>;", "остатък <МИН_ГОД>: <ОДМГ>;",
          "остатък за <ПМГ> г. (до 2012 г.: за 2010 г.): <ОДПМГ>;",
          "остатък за 2009 г. и по-рано: <Д2009>.", "",
          "<ПРЕД, ДЛЪЖНОСТ>: .................... (<ПРЕД, ИМЕ> <ПРЕД, ФАМИЛИЯ>)"}});
    // The certificates of the payroll program, one a currency; the month
    // rows repeat their fields, which take the months in turn.
    static const std::vector<std::string> rows = [] {
      std::vector<std::string> r;
      for (int n = 0; n < 24; ++n) r.push_back("<МЕСЕЦ>\t<ДНИ1>\t<ДНИ2>\t<ДНИ3>\t<ДОХОД>");
      for (int n = 0; n < 12; ++n)
        r.push_back("<месец>\t<д1>\t<бруто>\t<нето1>\t<нето2>\t<д2>\t<д3>\t<сума1>\t<сума2>\t<д4>");
      for (int n = 0; n < 12; ++n)
        r.push_back("<МЕСЕЦ>\t<БТВ_СУМА>\t<ВН_СУМА>\t<СБ_СУМА>\t<ОБ_СУМА>");
      return r;
    }();
    const std::string_view signature =
        "<ПРЕД, ДЛЪЖНОСТ>: .................... (<ПРЕД, ИМЕ> <ПРЕД, ФАМИЛИЯ>)";
    const std::string_view person = "на <ОД, ИМЕ> <ОД, ПРЕЗИМЕ> <ОД, ФАМИЛИЯ>, ЕГН <ОД, ЕГН>";
    for (const bool leva : {false, true}) {
      const std::string_view currency = leva ? "лв." : "евро";
      static std::deque<std::string> texts;  // the paragraphs that name the currency
      const auto text = [](std::string value) -> std::string_view {
        texts.push_back(std::move(value));
        return texts.back();
      };
      std::vector<std::string_view> sd = {
          "# <РАБ, ИМЕ>", "# СПРАВКА ЗА ОСИГУРИТЕЛНИЯ ДОХОД", person, "",
          text("Месец\tРаб. дни\tВ осиг.\tБез осиг.\tОсигурителен доход, " +
               std::string(currency))};
      for (int n = 0; n < 24; ++n) sd.push_back(rows[std::size_t(n)]);
      sd.push_back("Общо:\t<ОБЩО1>\t<ОБЩО2>\t<ОБЩО3>\t<ОБЩО4>");
      sd.push_back(text("Среден месечен осигурителен доход: <СМОД> " + std::string(currency)));
      sd.push_back("");
      sd.push_back(signature);
      list.push_back({leva ? "SD_lv.rtf" : "SD.rtf", sd});

      std::vector<std::string_view> leaving = {
          "# <РАБ, ИМЕ>",
          "# УДОСТОВЕРЕНИЕ ПРИ НАПУСКАНЕ",
          person,
          "Напуснал на <ОД, ДО_ДАТА>",
          "",
          text("Месец\tОтр. дни\tБруто\tНето\tСД нето\tДни ВН\tДни раб.\tОбезщ.\t"
               "СД обезщ.\tДни МРЗ (" +
               std::string(currency) + ")")};
      for (int n = 24; n < 36; ++n) leaving.push_back(rows[std::size_t(n)]);
      leaving.push_back("Общо:\t<t1>\t<t2>\t<t3>\t<t4>\t<t5>\t<t6>\t<t7>\t<t8>\t<t9>");
      leaving.push_back("");
      leaving.push_back(signature);
      list.push_back({leva ? "Udostoverenie_lv.rtf" : "Udostoverenie.rtf", leaving});

      std::vector<std::string_view> gross = {
          "# <РАБ, ИМЕ>", "# СПРАВКА ЗА БРУТНОТО ВЪЗНАГРАЖДЕНИЕ", person, "",
          text("Месец\tБруто\tБолнични\tСБКО\tОбезщетения, " + std::string(currency))};
      for (int n = 36; n < 48; ++n) gross.push_back(rows[std::size_t(n)]);
      gross.push_back("Общо:\t<БТВ_ОБЩО>\t<ВН_ОБЩО>\t<СБ_ОБЩО>\t<ОБ_ОБЩО>");
      gross.push_back("");
      gross.push_back(signature);
      list.push_back({leva ? "Bruto_lv.rtf" : "Bruto.rtf", gross});
    }
    return list;
  }();
  return templates;
}

}  // namespace

std::vector<std::string_view> ShippedTemplateNames() {
  std::vector<std::string_view> names;
  for (const Shipped& t : Templates()) names.push_back(t.fileName);
  return names;
}

std::string ShippedTemplate(std::string_view fileName) {
  for (const Shipped& t : Templates())
    if (t.fileName == fileName) return Rtf(t.paragraphs);
  return {};
}

int WriteShippedTemplates(const std::filesystem::path& programFolder) {
  const std::filesystem::path blanks = FindDataFile(programFolder, "Blanks");
  int written = 0;
  for (const Shipped& t : Templates()) {
    const std::filesystem::path path = FindDataFile(blanks, t.fileName);
    if (FileExists(path)) continue;
    if (!CreatePath(path) || !WriteFileAtomic(path, Rtf(t.paragraphs))) return -1;
    ++written;
  }
  return written;
}
