// The recapitulation: the payroll summary of one month as rows of amounts,
// one amount for all employees and one per value of a grouping (divisions,
// positions, sex ...) or, in the first grouping kind, per age group.  The
// payment items come first with their subtotals, the totals of accruals and
// deductions, the net amount and the amounts owed; then one table per fund
// with the insurable bases at each rate, their corrections and the
// contributions.
//
// A RecapTable holds the rows exactly as the archive stores them: packed
// rows of 73 bytes (u8 kind, i16 section, u8 sub-kind, i32 key, char[65]
// label) followed by 8 bytes per amount slot (f64), little-endian.  The
// recapitulation of a closed month reads that month's payment kinds into a
// catalogue of its own; the program's catalogue and Payments.dat are left as
// they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "payroll/engine/fund_bases.h"
#include "payroll/engine/payment_kinds.h"
#include "payroll/engine/payslip.h"

// Row kinds.
inline constexpr std::uint8_t kRecapTitle = 1;
inline constexpr std::uint8_t kRecapSubtitle = 2;
inline constexpr std::uint8_t kRecapTableStart = 10;
inline constexpr std::uint8_t kRecapRule = 11;
inline constexpr std::uint8_t kRecapTableEnd = 12;
inline constexpr std::uint8_t kRecapColumnTitles = 20;
inline constexpr std::uint8_t kRecapAmounts = 30;

// Sections: 0 the header, 1 the payment items, else a fund code.
inline constexpr std::int16_t kRecapHeaderSection = 0;
inline constexpr std::int16_t kRecapItemSection = 1;

// Sub-kinds of the amount rows of the payment items ...
inline constexpr std::uint8_t kRecapItem = 0;
inline constexpr std::uint8_t kRecapWageFund = 1;    // "Всичко ФРЗ"
inline constexpr std::uint8_t kRecapOther = 2;       // "Всичко Други"
inline constexpr std::uint8_t kRecapSocialFund = 3;  // "Всичко СБКО"
inline constexpr std::uint8_t kRecapAccruals = 4;    // "Всичко начисления"
inline constexpr std::uint8_t kRecapDeductions = 5;  // "Всичко удръжки"
inline constexpr std::uint8_t kRecapNet = 6;         // "Чиста сума"
inline constexpr std::uint8_t kRecapOwed = 7;        // "Дължими суми"
// ... and of the fund tables.
inline constexpr std::uint8_t kRecapFundBase = 8;           // "Обл."
inline constexpr std::uint8_t kRecapFundCorrection = 9;     // "Корекции"
inline constexpr std::uint8_t kRecapFundTotalBase = 10;     // "Общо обл."
inline constexpr std::uint8_t kRecapFundContribution = 11;  // "Вноска" of a rate
inline constexpr std::uint8_t kRecapFundBasesTotal = 12;    // "Всичко облагаеми"
inline constexpr std::uint8_t kRecapFundTotal = 13;         // "Вноска" of the fund

inline constexpr std::size_t kRecapRowHeaderSize = 73;
inline constexpr std::size_t kRecapLabelSize = 65;
inline constexpr std::size_t kRecapLabelOffset = 8;

// What BuildRecapRows builds.
struct RecapRequest {
  std::uint8_t month = 0;
  std::uint16_t year = 0;
  std::uint32_t employer = 0;   // Employer RecordId, 0 = all
  std::uint32_t division = 0;   // Division RecordId, 0 = all
  std::int32_t groupTable = 0;  // table of the grouping, 0 = none
  std::int16_t groupNameField = 0;
  std::int16_t staffGroupField = 0;
  std::uint8_t corrected = 0;  // the corrected payslips of a closed month
};

// The grouping fields of a grouping kind: 1 age (none), 2 categories, 3
// divisions, 4 positions, 5 education, 6 professions, 7 sex, 8 recap groups;
// all 0 for any other kind.
void RecapGrouping(int kind, RecapRequest& request);

struct RecapColumn {
  std::int32_t canvasWidth = 0;
  std::int32_t textWidth = 0;
  std::uint8_t kind = 0;  // 0 the label column, 1 an amount column
  std::uint32_t groupId = 0;
  std::string title;  // 1251, at most 64 characters
};

// Payment kinds as the recapitulation sees them: the catalogue of the month,
// sorted by code, with the items' names (Payments field 7).
struct RecapPaymentKinds {
  std::vector<PaymentKind> kinds;
  std::map<std::uint32_t, std::string> names;
};
// The program's catalogue (as it is between two calculations) and the names
// of the registered Payments table.
RecapPaymentKinds CurrentRecapPaymentKinds();
// The kinds of a closed month: its Payments archive (the program's catalogue
// when there is none), with every kind of Payments.bin it lacks.
RecapPaymentKinds ArchivedRecapPaymentKinds(int month, int year);

class RecapTable {
 public:
  // ---- building --------------------------------------------------------------------------
  // Builds the rows of the grouping kind and writes them to the month's
  // archive; returns WriteRecapArchive's result.  checkedDivisions: the
  // Division RecordIds to take (a 0 ends the list), or empty for all.
  [[nodiscard]] bool BuildRecap(int kind, std::uint32_t employer, std::uint32_t division, int month,
                                int year, bool corrected,
                                std::span<const std::uint32_t> checkedDivisions);
  void BuildRecapRows(const RecapRequest& request, std::span<const std::uint32_t> checkedDivisions);
  // No rows, no columns, no fund tables.
  void FreeRecapRows();
  // Row 0's label: "Рекапитулация за <month> <year> г.", the corrected mark
  // and the currency.
  void SetRecapTitle(int month, int year, bool corrected, bool euro);
  // Every amount to euro (toEuro) or to leva.
  void ConvertRecapCurrency(bool toEuro);

  // ---- rows ------------------------------------------------------------------------------
  // Empties the rows and sets the stride (73 + 8 x slots); false for a
  // stride without a slot.
  bool BeginRecapRows(std::size_t stride);
  // A zeroed row with the label (cut to 63 characters when longer than 64);
  // false when the stride is 0.
  bool AppendRecapRow(int kind, int section, int subKind, std::int32_t key,
                      std::string_view label = {});
  bool InsertRecapRow(int index, int kind, int section, int subKind, std::int32_t key,
                      std::string_view label = {});
  void RemoveRecapRow(int index);
  // Every amount byte 0; true for an index out of range.
  bool IsRecapRowZero(int index) const;
  // Adds to slot 0 and to the slot when it lies inside the stride.
  void AddToRecapRow(int row, double amount, int slot);
  // AddToRecapRow on the first amount row of the section and key; false
  // when there is none.
  bool AddToItemRow(int section, std::int32_t key, double amount, int slot);
  // One row per kind of the program's catalogue (while a recap is built, of
  // the month's catalogue), hidden kinds left out when visibleOnly, ranked, with
  // the subtotals, the totals, the net and the amounts owed.
  void AddPaymentItemRows(bool visibleOnly);
  void ComputeRecapTotals();
  void RemoveRecapColumn(int column);
  // Removes the group columns whose slot is 0 in every row.
  void DropEmptyRecapColumns();
  // One employee's payslip of the month into the slot of the item rows:
  // from the live table when the month is the current month, else from the
  // corrected archive (corrected) or the archive.  currency 1 turns a euro
  // month's payslip into leva, 2 a leva month's into euro.  With corrected,
  // items of generated kinds are left out; card transfers always are.
  [[nodiscard]] bool AddPayslipToRecapColumn(std::uint32_t employeeId, int month, int year,
                                             int currentMonth, int currentYear, int slot,
                                             bool corrected, int currency);

  // ---- fund tables ----------------------------------------------------------------------
  void BuildFundSectionList();
  void AddFundSections();
  bool AddFundBase(int fund, std::int32_t rate, double amount, int slot);
  void AddFundCorrection(int fund, std::int32_t rate, double amount, int slot);
  // One employee's share of every fund table: his fund bases, his stored
  // corrections of the month and his balance master corrections of the month
  // (256-byte entries).
  void AddEmployeeFundRows(std::span<const FundBaseItem> items,
                           std::span<const FundBaseItem> corrections,
                           std::span<const std::uint8_t> masterEntries, int masterCount, int month,
                           int year, int slot);
  // The fund bases of a linked second contract; 0 when its records are
  // missing.
  int ComputeLinkedFundBases(std::uint32_t linkedId, int month, int year, bool archived,
                             bool corrected, std::span<FundBaseItem> items) const;
  void DropEmptyFundSections();
  void ComputeFundSectionTotals(int fund);

  // ---- files ---------------------------------------------------------------------------
  // "R%02d_%02d_%d.bin" in the Archives folder: a 128-byte header, then the
  // rows; written whole through a temporary file.  False when there are no
  // rows or the file could not be written.
  [[nodiscard]] bool WriteRecapArchive(int kind, int month, int year) const;
  // The rows as TAB-separated text lines (CR LF); true when the whole file
  // was written.
  [[nodiscard]] bool ExportRecapText(const std::filesystem::path& path) const;
  // The archive's bytes and the export's text.
  std::vector<std::uint8_t> RecapArchiveBytes(int kind, int month, int year) const;
  std::string RecapExportText() const;

  // ---- reading ---------------------------------------------------------------------------
  int RowCount() const { return stride_ ? int(rows_.size() / stride_) : 0; }
  std::size_t Stride() const { return stride_; }
  int SlotCount() const { return stride_ ? int((stride_ - kRecapRowHeaderSize) / 8) : 0; }
  std::span<const std::uint8_t> RowBytes() const { return rows_; }
  std::uint8_t RowKind(int row) const { return Row(row)[0]; }
  std::int16_t RowSection(int row) const;
  std::uint8_t RowSubKind(int row) const { return Row(row)[3]; }
  std::int32_t RowKey(int row) const;
  std::string RowLabel(int row) const;
  void SetRowLabel(int row, std::string_view label);
  double Amount(int row, int slot) const;
  void SetAmount(int row, int slot, double amount);
  // The first row of the section (and sub-kind, key), -1 when none.
  int FindRow(int section, int subKind, std::int32_t key = 0, int from = 0) const;
  const std::vector<RecapColumn>& Columns() const { return columns_; }
  // The columns of a table built row by row (an employee's income statement).
  void SetRecapColumns(std::vector<RecapColumn> columns) { columns_ = std::move(columns); }
  int GroupCount() const { return groups_; }
  int GroupingKind() const { return groupingKind_; }
  const std::vector<std::int16_t>& FundSections() const { return funds_; }

 private:
  std::uint8_t* Row(int row) { return rows_.data() + std::size_t(row) * stride_; }
  const std::uint8_t* Row(int row) const { return rows_.data() + std::size_t(row) * stride_; }
  bool IsItemRow(int row) const;
  void BuildRecapColumns(const RecapRequest& request);
  void AddHeaderRows(const RecapRequest& request, std::span<const std::uint32_t> checked);
  void AddPayslipItems(const PayrollRecord& payslip, int slot);
  void VisitEmployee(const RecapRequest& request, std::span<const std::uint8_t> staff,
                     bool archived, int slot);
  int EmployeeSlot(const RecapRequest& request, std::span<const std::uint8_t> staff) const;
  void SumRows(int target, int from, int to);
  void RemoveEmptyItemRows();
  void RelabelStateInsurance();

  std::vector<std::uint8_t> rows_;
  std::size_t stride_ = 0;
  std::vector<RecapColumn> columns_;
  int groups_ = 0;
  int groupingKind_ = 0;
  std::vector<std::int16_t> funds_;  // the fund section list: fund codes in table order
  RecapPaymentKinds kinds_ = {};
  bool ownKinds_ = false;
};

// Keeps the health bases (funds 12, 13, 14) of two linked contracts within
// the month's maximum together; first is the list of the lower RecordId.
void CapJointFundBaseItems(std::span<FundBaseItem> first, std::span<FundBaseItem> second, int month,
                           int year);
// The same against a maximum in stotinki: the bases give way in the order
// second 14, first 14, second 13, first 13, second 12, each to what the
// others leave; when second 12 is spent, first 12 is the maximum.
void CapJointFundBases(std::span<FundBaseItem> first, std::span<FundBaseItem> second,
                       std::int64_t max);

// The birth date group of kind 1: 1 before 01.01.1960, 2 from then on, 0
// when the Staff record gives no valid date.
int RecapAgeGroup(std::span<const std::uint8_t> staff);
