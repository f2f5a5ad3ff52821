// The benefit documents the employer hands to the social-security institute
// (НОИ): the employer's certificate that goes with a sick-leave sheet
// (appendix 9) and the application for a maternity or child-care benefit
// (appendix 10).  One document is one line of NssiDocuments.stdf, keyed by
// its number; its changed circumstances are one line of
// NssiCircumstances.stdf under the same number: the number, then for each
// circumstance its code and its four values, all separated by ';'.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// A date of a document; all zeros when none is given.
struct BenefitDate {
  std::uint8_t day = 0;
  std::uint8_t month = 0;
  std::uint16_t year = 0;

  bool Valid() const;
  bool operator==(const BenefitDate&) const = default;
};

// The flags of a document.
inline constexpr std::uint16_t kBenefitWriteToFile = 1;         // waits for the next XML file
inline constexpr std::uint16_t kBenefitOnlyCircumstances = 2;   // only changed circumstances
inline constexpr std::uint16_t kBenefitInsuredForRisk = 0x100;  // insured for the risk
inline constexpr std::uint16_t kBenefitTransferred = 0x200;     // transferred to other work
inline constexpr std::uint16_t kBenefitHourlyIncome = 0x400;    // income base per hour

// The appendices and the operations.
inline constexpr std::uint16_t kAppendix9 = 1;
inline constexpr std::uint16_t kAppendix10 = 2;
inline constexpr std::uint8_t kOperationSubmit = 1;    // "Представяне"
inline constexpr std::uint8_t kOperationCorrect = 2;   // "Корекция"
inline constexpr std::uint8_t kOperationWithdraw = 3;  // "Заличаване"

// The widths of the texts of a document.
inline constexpr std::size_t kSheetNumberWidth = 12;
inline constexpr std::size_t kRegisterNumberWidth = 15;
inline constexpr std::size_t kOrderNumberWidth = 12;

struct BenefitDocument {
  std::uint32_t number = 0;       // the key of its line; 0 until stored
  std::uint32_t employee = 0;     // RecordId of the staff table
  std::uint16_t appendix = 0;     // kAppendix9, kAppendix10
  std::uint8_t operation = 0;     // kOperation...
  std::uint16_t flags = 0;        // kBenefit...
  std::string sheetNumber;        // appendix 9: the sick-leave sheet
  std::uint8_t benefitType = 0;   // appendix 10
  std::uint8_t leaveArticle = 0;  // appendix 10: article of the Labour Code
  BenefitDate issueDate;  // appendix 9: the sheet's date; appendix 10: "считано от"
  BenefitDate fromDate;
  BenefitDate toDate;  // included
  std::uint16_t workingDays = 0;
  std::string registerNumber;  // appendix 9: incoming number; appendix 10: leave order
  BenefitDate registerDate;
  std::string declarationNumber;  // appendix 10: the application
  BenefitDate declarationDate;
  std::uint32_t children = 0;  // bit n-1: the child with number n is named
  BenefitDate dischargeDate;
  BenefitDate adoptionDate;
  BenefitDate courtDate;
  std::uint8_t contractCount = 0;
  std::uint16_t certificateNumber = 0;
  std::uint8_t sixMonthState = 0;  // 0 not given, 1 has 6 months of insurance, 2 has not
  BenefitDate sixMonthDate;
  std::uint8_t twelveMonthState = 0;
  BenefitDate twelveMonthDate;
  BenefitDate transferFrom;
  BenefitDate transferTo;
  std::string transferOrderNumber;
  BenefitDate transferOrderDate;
  std::uint32_t incomeBase = 0;   // stotinki a day or an hour
  std::uint8_t accountState = 0;  // 0 no change, 1 account declared, 2 account changed
  std::string circumstancesNumber;
  BenefitDate circumstancesNumberDate;
  BenefitDate circumstancesDate;

  bool operator==(const BenefitDocument&) const = default;
};

// The line of the document, ended by CR LF: 65 fields, a number of 0 and a
// date of zeros leaving their fields empty.  A ';', TAB, CR or LF in a text
// is written as a blank, so that no text moves the fields after it (the
// editors refuse such text: HasLineSeparator, shared/text/line_text.h).
std::string FormatBenefitDocumentLine(const BenefitDocument& document);
// The document of a line, with the old values converted: leave article 2
// reads as 8 and 15 as 20, a six- or twelve-month state 3 as 2.
BenefitDocument ParseBenefitDocumentLine(std::string_view line);

// One circumstance looked up in a circumstances line: whether its code is
// there and its four values, each trimmed and cut to 50 characters.
struct Circumstance {
  bool found = false;
  std::array<std::string, 4> values;
};
Circumstance FindCircumstance(std::string_view line, unsigned code);
// The code of the first group of the line; 0 when it has none.
unsigned FirstCircumstanceCode(std::string_view line);
// A "dd.mm.yyyy" value as a date; zeros for an empty or bad value.
BenefitDate ParseBenefitDate(std::string_view text);
// The date as "dd.mm.yyyy"; empty when it is not a valid date.
std::string FormatBenefitDate(const BenefitDate& date);
// "Представяне", "Корекция" or "Заличаване"; empty for another operation.
std::string_view OperationName(std::uint8_t operation);
