// Filling the document templates of the folder `Blanks`: the fields a
// document dialog fills itself, and the generic fields "<table code>,<column
// code name>" ("ОД, ИМЕ") filled from the employee's records.  A filled
// document goes into the folder `Docs`; shared/ui/word_path.h opens it.
//
// The table codes: "ОД" staff (1000), "ТД" labour contract (1001), "ДС"
// additional agreement (1002), "РАБ" employer (1300), "ПР" carrier (1310),
// "ПРЕД" representative (1320).  The contract and agreement records are read
// under the employee's own RecordId; a table the program has not registered
// gives empty texts (the additional agreements in Salaries).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shared/records/field_tag.h"
#include "shared/records/table_ids.h"

class RTFWordDocument;

// The table id and field tag a generic field name stands for: the table code
// before the first comma, then, behind blanks and control characters, a
// column code name of that table (without regard to case).  "ПЕД_СТАЖ" of
// the staff table is field 245.  False when either is unknown.
bool ParseTemplateField(std::string_view name, TableId& tableId, FieldTag& tag);
// The text of a generic field for the employee, at most 255 bytes, NUL-ended
// in the buffer (of 256 bytes); the length.  Empty when the name cannot be
// resolved.
std::size_t FormatTemplateField(std::string_view name, std::uint32_t staffId,
                                std::span<char> buffer);
std::string FormatTemplateField(std::string_view name, std::uint32_t staffId);

// The legal ground of a contract as the documents print it: blanks
// collapsed, the text from the first "чл. " on, a trailing " КТ" cut off.
std::string KeepLabourCodeArticle(std::string_view text);

// The profession code list `NCProff.dat`.  Staff opens it at its start;
// Salaries never does, so there the profession texts stay empty.  The open
// list is read whole when it is read, and kept in memory while the file does
// not change: no handle of it stays open between reads, and nobody else is
// kept from the file.  Opening fails when it is not a record file.
[[nodiscard]] bool OpenProfessionCodeList(const std::filesystem::path& path);
void CloseProfessionCodeList();
// The record of that profession RecordId; false when the list is not open or
// has no such record.
bool FindProfessionByCode(std::uint32_t professionId, std::span<std::uint8_t> record);
// The record in slot n of the open list, in file order; false past the last
// record or when the list is not open.
bool ReadProfessionAt(std::uint32_t n, std::span<std::uint8_t> record);

// How a document dialog fills one of its own fields: with the text, or, for
// a field drawn as a row of boxes, box by box under the mask (the field's
// letters).
struct TemplateFieldFill {
  std::string text;
  std::string mask;
};
// The dialog's own fields by name (1251 plain text); nothing for a name that
// is not the dialog's.
using OwnTemplateFields = std::function<std::optional<TemplateFieldFill>(std::string_view name)>;

// The records a covering letter names instead of an employee: its table
// fields give the column of the chosen employer (table 1300), carrier (1310)
// or representative (1320), at most 255 bytes; a field of any other table,
// or of a record not chosen (0), is empty.
struct LetterRecords {
  std::uint32_t employer = 0;
  std::uint32_t carrier = 0;
  std::uint32_t representative = 0;
};
std::string FormatLetterField(TableId tableId, FieldTag tag, const LetterRecords& records);

// Walks the document's fields: the dialog's own are filled as it says, the
// generic ones (a name with a comma) with FormatTemplateField for the
// employee (empty when they cannot be resolved); without an employee (0)
// they stay as typed, as does any other field.  The document is filled in
// one pass (RTFWordDocument::FillFields).  Returns the number of fields
// replaced; -1 when the filled document could not be held.
int FillTemplateFields(RTFWordDocument& document, std::uint32_t staffId,
                       const OwnTemplateFields& own);

enum class TemplateResult { Made, TemplateUnreadable, DocumentUnwritable };
// Where the template of that file name (1251 text) is looked for: `Blanks`
// in the program folder, in whatever letter case the folder spells them.
std::filesystem::path TemplateFilePath(std::string_view templateName);
// Whether the file at that path loads as a document template.
bool TemplateReadable(const std::filesystem::path& templatePath);
// Where the document of that file name (1251 text) goes: `Docs` in the
// program folder.
std::filesystem::path TemplateDocumentPath(std::string_view documentName);
// Loads the template of that file name (1251 text) from `Blanks` in the
// program folder, fills it and saves it as the document of that name in
// `Docs` (created when missing).  Both must be plain file names: a name with
// a folder in it is refused.  The document's path goes into *made.
[[nodiscard]] TemplateResult MakeDocumentFromTemplate(std::string_view templateName,
                                                      std::string_view documentName,
                                                      std::uint32_t staffId,
                                                      const OwnTemplateFields& own,
                                                      std::filesystem::path* made = nullptr);
