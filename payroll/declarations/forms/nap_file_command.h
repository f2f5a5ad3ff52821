// The file command of the declaration-1 screen ("Създаване на файл..." and
// "Създаване на файл (корекции)..."): one year per file, the file name by
// that year, the file, the result message and NOIInfo.cfg.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "payroll/declarations/declaration_file.h"

class QWidget;
class TableDataContainer;

// Where the screen's data come from and which employees it shows.
struct NapFileSource {
  const TableDataContainer* archive = nullptr;  // the open yearly archive, or none
  int archiveYear = 0;                          // its year; 0 for the current data
  std::uint32_t employer = 0;                   // the employer chosen on the screen
  bool includeLeft = false;                     // " Покажи и напусналите"
};

// What the file is written from: the screen's employee list and where its
// data come from.
struct NapFileInput {
  std::span<const NapStaffEntry> staff;
  NapFileSource source;
};

// Runs the command for the screen's employee list; true when a file was
// written.  Every refusal and failure is shown to the user.  `takeUp` gives
// the list and its source as the files hold them (none: a file could not
// be read, told); it is called for the year of the file's name, and again
// once the name is chosen, for what is written.
bool ExportNapDeclarationFile(QWidget* owner,
                              const std::function<std::optional<NapFileInput>()>& takeUp,
                              bool correctionsOnly);
// The same for a list and source that stay as they are.
bool ExportNapDeclarationFile(QWidget* owner, std::span<const NapStaffEntry> staff,
                              const NapFileSource& source, bool correctionsOnly);

// The warning of an employee-month left out of the file: "Данните за <name>"
// / "са непълни." / the missing field / "Записът няма да фигурира в
// изходния файл.".
void ReportIncompleteDeclaration(std::uint32_t staffId, DeclarationRefusal reason);
