/*
 * Turns a benefit document into one line of ';'-separated text and back, and looks up groups in
 * the separate line of changed circumstances. A single template walks the document's fields in
 * order and is run with either a writer or a reader, so both directions share one layout. Each
 * visitor keeps its place in the line while the list is walked, so every line needs a new one. The
 * circumstance lookups first step past the leading document number, then go by digits and
 * separators.
 */
#include "personnel/agencies/benefit_document.h"

#include "shared/text/text_lines.h"
#include "shared/values/dates.h"
#include "shared/values/value_types.h"

namespace {

constexpr std::string_view kLineBreakers = ";\t\r\n";
constexpr std::size_t kCircumstanceValueWidth = 50;

// The fields of a document line in order: the number (field 0) first, each
// date as day, month and year.
template <class Visit>
void DocumentFields(BenefitDocument& d, Visit&& v) {
  // The order of these calls is the stored format: moving or inserting one shifts the later fields
  // of lines already written. A date takes three fields, so issueDate holds fields 8 to 10 and
  // fromDate 11 to 13.
  v.Number(d.number);
  v.Number(d.employee);
  v.Number(d.appendix);
  v.Number(d.operation);
  v.Number(d.flags);
  v.Text(d.sheetNumber, kSheetNumberWidth);
  v.Number(d.benefitType);
  v.Number(d.leaveArticle);
  v.Date(d.issueDate);
  v.Date(d.fromDate);
  v.Date(d.toDate);
  v.Number(d.workingDays);
  v.Text(d.registerNumber, kRegisterNumberWidth);
  v.Date(d.registerDate);
  v.Number(d.children);
  v.Number(d.contractCount);
  v.Number(d.certificateNumber);
  v.Number(d.accountState);
  v.Text(d.circumstancesNumber, kRegisterNumberWidth);
  v.Date(d.circumstancesNumberDate);
  v.Date(d.circumstancesDate);
  v.Number(d.sixMonthState);
  v.Date(d.sixMonthDate);
  v.Number(d.twelveMonthState);
  v.Date(d.twelveMonthDate);
  v.Date(d.transferFrom);
  v.Text(d.transferOrderNumber, kOrderNumberWidth);
  v.Date(d.transferOrderDate);
  v.Number(d.incomeBase);
  v.Text(d.declarationNumber, kRegisterNumberWidth);
  v.Date(d.declarationDate);
  v.Date(d.dischargeDate);
  v.Date(d.adoptionDate);
  v.Date(d.transferTo);
  v.Date(d.courtDate);
}

struct LineWriter {
  std::string& line;
  // Field 0 is written even when empty, so that every later field keeps
  // its place.
  bool first = true;
  // A 0 leaves the field empty: number 0 followed by employee 4 gives ";4".
  void Number(std::uint32_t value) {
    if (!first) line += ';';
    first = false;
    if (value != 0) line += std::to_string(value);
  }
  // The separator is added without a look at first, so a text cannot be field 0. Each breaker
  // becomes one blank, which keeps the length already cut to width.
  void Text(const std::string& text, std::size_t width) {
    std::string field = text.substr(0, width);
    for (char& c : field)
      if (kLineBreakers.find(c) != std::string_view::npos) c = ' ';
    line += ';';
    line += field;
  }
  void Date(const BenefitDate& date) {
    Number(date.day);
    Number(date.month);
    Number(date.year);
  }
};

struct LineReader {
  std::string_view line;
  // The next field to read, counted from 0; a Date moves it on by three.
  std::size_t field = 0;
  template <class N>
  void Number(N& value) {
    value = N(GetLineFieldInt(line, field++));
  }
  void Text(std::string& text, std::size_t width) { text = GetLineField(line, field++, width); }
  void Date(BenefitDate& date) {
    Number(date.day);
    Number(date.month);
    Number(date.year);
  }
};

// The line up to its first CR or LF.
std::string_view LineContent(std::string_view line) {
  return line.substr(0, FindLineEnd(line, 0));
}

// After the document number: the first group's code.
std::size_t FirstGroup(std::string_view line) {
  const std::size_t end = line.find(';');
  return end == std::string_view::npos ? line.size() : end;
}

}  // namespace

bool BenefitDate::Valid() const {
  return IsValidDate(day, month, year);
}

std::string FormatBenefitDocumentLine(const BenefitDocument& document) {
  std::string line;
  // The field list needs a changeable document because the reader fills it in, so the writer is
  // given a copy of the const one.
  BenefitDocument copy = document;
  DocumentFields(copy, LineWriter{line});
  // Trailing empty fields go too: with flags 257 and nothing after them the line ends in
  // "257\r\n", not in a row of separators.
  TerminateLine(line);
  return line;
}

BenefitDocument ParseBenefitDocumentLine(std::string_view line) {
  BenefitDocument d;
  DocumentFields(d, LineReader{LineContent(line)});
  // The writer does not convert, so old values are replaced on reading alone. No result (8, 20 or
  // state 2) is itself an old value, so the order of these tests does not matter.
  if (d.leaveArticle == 2) d.leaveArticle = 8;
  if (d.leaveArticle == 15) d.leaveArticle = 20;
  if (d.sixMonthState == 3) d.sixMonthState = 2;
  if (d.twelveMonthState == 3) d.twelveMonthState = 2;
  return d;
}

Circumstance FindCircumstance(std::string_view line, unsigned code) {
  line = LineContent(line);
  std::size_t at = FirstGroup(line);
  while (true) {
    at = SkipToDigit(line, at);
    if (at >= line.size()) return {};
    std::size_t end = FindFieldEnd(line, at);
    const unsigned found = ParseNumberAt(line.substr(at, end - at));
    Circumstance result;
    // The values are taken by position, so the digits of a date are not mistaken for a code. When
    // the line stops early, at and end stay at its size and the remaining values are empty.
    for (std::string& value : result.values) {
      at = end < line.size() ? end + 1 : end;
      end = FindFieldEnd(line, at);
      value = CopyTrimmedText(line.substr(at, end - at), kCircumstanceValueWidth);
    }
    // In "12;1;05.01.2026;;;;3;..." the values of code 1 end at the ';' before the 3, and the next
    // skip lands on that 3. If a code occurs twice, its first group is returned.
    at = end;
    if (found == code) {
      result.found = true;
      return result;
    }
  }
}

unsigned FirstCircumstanceCode(std::string_view line) {
  line = LineContent(line);
  const std::size_t at = SkipToDigit(line, FirstGroup(line));
  return at < line.size() ? ParseNumberAt(line.substr(at, FindFieldEnd(line, at) - at)) : 0;
}

BenefitDate ParseBenefitDate(std::string_view text) {
  int day = 0, month = 0, year = 0;
  // The limit on the year also lets it fit the 16-bit member below without loss.
  if (!ParseDate(ValueType::DATE, text, day, month, year) || !IsValidDate(day, month, year) ||
      year > 9999)
    return {};
  return {std::uint8_t(day), std::uint8_t(month), std::uint16_t(year)};
}

std::string FormatBenefitDate(const BenefitDate& date) {
  return date.Valid() ? FormatDate(date.day, date.month, date.year) : std::string();
}

std::string_view OperationName(std::uint8_t operation) {
  switch (operation) {
    case kOperationSubmit:
      return "Представяне"_cp;
    case kOperationCorrect:
      return "Корекция"_cp;
    case kOperationWithdraw:
      return "Заличаване"_cp;
    default:
      return {};
  }
}
