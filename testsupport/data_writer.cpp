// The data writer of the tests of two programs on one data folder: a second
// program that writes a record file through the table registry, or a text
// table, as the test tells it on its standard input, and says what it did on
// its standard output.
//
//   data_writer table-ops <folder> <mark> <count>
//       Registers Staff.dat of the folder, says "ready" and waits for "go";
//       then adds, stores, updates, flags deleted and removes records of its
//       own (field 100 begins with the mark), stopping once halfway to say
//       "half" and wait for "go".  Writes what it expects of the table to
//       <folder>/report-<mark>.txt and says "done".
//   data_writer table <folder> add <text> | update <id> <text> | remove <id>
//                      | set <id> <tag> [<text>] | open <id> | store <tag> [<text>]
//       One change of Staff.dat through the registry (set: one field of the
//       record as the file holds it, taken out without a text); says
//       "id <n>" (add), or "ok" / "failed".  put <id> <tag> [<hex>] is set
//       with the field's bytes in hex.  open and store are an editor's
//       two steps, for table-serve: open reads the record of the id, or
//       begins a fresh one where there is none ("read" / "fresh"); store
//       sets one field of it and stores it with the record as opened.
//   data_writer table-serve <folder> [<file>]
//       Registers Staff.dat (or the record file of that name), says "ready",
//       then makes each change its input names, a line each, as "table" does
//       ("set 1 101 text"), and says what "table" says, until its input ends.
//   data_writer text-keys <file> <first> <step> <count>
//       Says "ready", waits for "go", writes keys first, first + step, ...
//       of the text table, each with two lines, and says "failures <n>".
//   data_writer text-key <file> <key> [<line>...]
//       Replaces the lines of the key in the text table by the lines given
//       (none: deletes them), as the personnel program stores an employee's
//       absences, and says "ok" or "failed".
//   data_writer absences-window <file> <owner>
//       Reads the owner's absences from the text table as the absences
//       window of another copy of the personnel program shows them, says
//       "shown <count>", then stores each change its input names, a line
//       each, over the owner's lines as the file then holds them, as that
//       window does: "add <line>", "change <n> <line>" or "delete <n>" (n:
//       the absence shown, from 1, in file order; a line as the file holds
//       it).  Says "stored", "refused" or "failed".
//   data_writer leave-window <folder> <owner> <year>
//       The absences window of another copy of the personnel program on the
//       owner in the folder, its leave computed in the year, as
//       "absences-window" does, each absence checked against its kind's
//       rest beside those the file holds at the write (the leave limit
//       checks on).
//   data_writer calendar-window <file> <owner>
//       Says "ready", then stores each month its input names, a line each,
//       as "<month> <year> <31 day flags> [<31 day flags shown>]" ('-' for
//       the flags takes the month away; none shown: the month was shown
//       without a line), over the owner's lines as the file then holds
//       them, as the employee calendar of another copy of the personnel
//       program does.  Says "stored" or "failed".
//   data_writer extra-payments-window <file> <employee> <year> <code>
//       Reads the entry of the employee, year and payment code from the
//       text table as the one-off payments dialog of another copy of the
//       payroll program shows it, says "shown <sum in cents>" (0: none),
//       then stores each change its input names, a line each, over the
//       employee's lines as the file then holds them, as that dialog does:
//       "change <line>" (the entry as the file would hold it) or "delete".
//       Says "stored", "refused" or "failed".
//   data_writer other-employers-window <folder> <employee>
//       Reads the employee's entries of OtherEmployers.stdf in the folder as
//       the employee's dialog of another copy of the payroll program shows
//       them, says "shown <count>", then stores each change its input names,
//       a line each, over the employee's lines as the file then holds them,
//       as that dialog does: "add <line>", "change <n> <line>" or "delete
//       <n>" (n: the entry shown, from 1, in file order; a line as the file
//       holds it, to the end of the input line).  Says "stored", "refused"
//       or "failed".
//   data_writer children-window <folder> <employee>
//       The same for the employee's children of Children.stdf in the folder,
//       as the employee card of another copy of the personnel program shows
//       and stores them: "add <line>", "change <n> <line>" or "delete <n>"
//       (n: the child shown, from 1, ordered by number).
//   data_writer line-window <file> <key>
//       Reads the key's line of the text table of one line a record as a
//       form of another copy of the personnel program shows it, says "shown
//       1" (or "shown 0" when there is none), then stores each change its
//       input names, a line each, over the line as the file then holds it,
//       as that form does: "change <line>" (the line as the form has it, to
//       the end of the input line) or "delete".  Says "stored", "refused" or
//       "failed".
//   data_writer document-window <folder> <number>
//       Reads the benefit document of the number and its circumstances line
//       of the folder as the document editor of another copy of the
//       personnel program shows them, says "shown 1", then stores each
//       circumstances line its input names, a line each, as
//       "circumstances <line>" (to the end of the input line), over the
//       document's as the file then holds it, as that editor does.  Says
//       "stored", "refused" or "failed".
//   data_writer column-set <folder> <form> <tag> show|hide
//       Shows or hides the staff column of the field in the column set of
//       the form type (Frm<form>.dat of the folder), as the "Видими колони"
//       of another copy of the personnel program does; says "ok" or
//       "failed".
//   data_writer settings <folder> month <month> <year> | leave-year <year>
//       Loads System.cfg of the folder, says "ready" and waits for "go";
//       then stores the month (as the month close does) or the leave year
//       (as the first year of absences does) and says "ok" or "failed".
//   data_writer settings-copy <folder>
//       Another copy of the payroll program on the folder: reads Salaries.cfg
//       and ExtraPay.cfg as it does at its start, says "ready", then makes
//       each change its input names, a line each, as its forms do:
//       "rates <1> <2> <3> <4>" (the lecturer rates), "login <0|1>", "card
//       <n>" (the card-transfer switch), "word [<path>]" (the word
//       processor; none: cleared), "sort <n>" (the payslips' sort mode),
//       "layout <left> <width> <height>" (the left margin and the page of
//       both print layouts, as a copy printing on the matrix printer keeps
//       them), "host <name>" (the sync server), "editor-page <n>" (the
//       payroll editor's page), then "save" (as its end does), or
//       "printer width|height <n>" (the page's width or height as the
//       printer dialog stores it), or
//       "extra-pay <month> <year> <paid mask> <advance mask>" (the month as
//       the extra-pay dialog stores it; both masks 0 takes the month
//       away).  Says "stored" or "failed" for each save.
//   data_writer corrections <folder> payroll|balance <employee>
//       Another copy's technical-corrections screen (of the payslips, or of
//       the recapitulation): reads the employee's entries, says "ready",
//       then changes them as its input says, a line each: "put <month>
//       <year> <value> [<item>]" (in stotinki; without an item the month's
//       entry anew with the hidden wage-fund correction, or fund 1's base,
//       alone; with one that item of the entry: "income-tax", or the base of
//       the fund of that code), "remove <month> <year>",
//       and "save" stores the months changed over the file as it then holds
//       them; says "stored" or "failed".
//   data_writer payslip-item <file> <employee> <code> <amount in stotinki>
//       Another copy's hand correction of a closed month's payslip in the
//       record file (a P_ archive): the amount of the employee's first item
//       of the code, stored over the record as the file holds it (only what
//       it changed goes over); says "ok" or "failed".
//   data_writer item <file> <item size> <key length> <item in hex>
//       Says "ready" and waits for "go"; then puts the item into the file
//       image of fixed-size items (a 128-byte header, then the items) in
//       place of the item whose first <key length> bytes are the same, or
//       behind the last, and says "ok" or "failed".
//   data_writer drop-item <file> <item size> <key length> <item in hex>
//       As item, but takes the item of the same key out of the file.
//   data_writer put <file> <bytes in hex> [<file> <bytes in hex>...]
//       Writes each file anew with its bytes (WriteFileAtomic), as a program
//       puts a settings or side file in place; says "ok", or "failed: "
//       with the file it could not put, why, and the processes that hold it.
//   data_writer hold <file>
//       Holds the file open for writing, says "held", and lets it go when
//       its input ends.
//   data_writer hold-read <file>
//       Holds the file open for reading with a reader's lock, as a program
//       reading it does, says "held", and lets it go when its input ends: a
//       writer of the test's program waits for it meanwhile.
//   data_writer hold-work <folder> <name>
//       Holds the folder's work lock of that name (WorkLock), says "held",
//       and lets it go when its input ends.
//   data_writer backup <folder> <year> [pause]
//       Makes the month-end backup of the folder (BackupDataFiles); with
//       "pause" it says "aside" once the old Backup folder is moved aside and
//       waits for "go" before the new one is moved in.  Says "ok" or
//       "failed" at the end.
//   data_writer read-lock <file>
//       Opens the file for reading with a reader's lock, as a program that
//       reads it does, and says "ok" or "failed".
//   data_writer hold-folder-work <folder> <name>
//       Takes the folder for whole-folder work of that name (FolderWork),
//       says "held" (or "failed: <why>"), and lets it go at "release" (saying
//       "released") or when its input ends.
//   data_writer hold-folder-write <folder>
//       Holds a write of the folder (DataFolderWrite) in the same way.
//   data_writer take-folder-work <folder> <name>
//       Takes the folder for whole-folder work of that name, as the
//       converter started by the close does, and writes the file "taken"
//       in it; exit code 0 when both were done, else 1.
//   data_writer swap <folder> <journal> <file> <text>
//       Replaces the file of the folder with the text through a swap
//       (FileSwap) with that journal: says "committed" once the file is in
//       place and the journal can still put it back, waits for "go", then
//       finishes the swap and says "finished" ("failed" at any step that
//       fails).
//
// With DATA_WRITER_STEPS set, a store of a whole file says "held" once it
// holds the file and waits for "go", and a wait for a lock says "waiting" and
// waits for "go" before it tries again: the test orders two stores' steps.
// A write that fails says "failed", followed by ": " and the reason when
// whole-folder work stopped it.  DATA_WRITER_RETRY_MS, when set, is how long
// its file layer waits for a file or for whole-folder work of another.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "payroll/engine/extra_pay.h"
#include "payroll/engine/master_corrections.h"
#include "payroll/engine/extra_payments.h"
#include "payroll/engine/other_employers.h"
#include "payroll/engine/payslip.h"
#include "personnel/agencies/nssi_data.h"
#include "personnel/leave/leave_balances.h"
#include "personnel/leave/leave_files.h"
#include "platform/codepage.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/exchange_tables.h"
#include "shared/calendar/staff_calendars.h"
#include "shared/calendar/work_calendar.h"
#include "shared/columns/table_forms.h"
#include "shared/core/file_change.h"
#include "shared/core/file_swap.h"
#include "shared/core/files.h"
#include "shared/core/folder_work.h"
#include "shared/core/layout_cursor.h"
#include "shared/core/memory.h"
#include "shared/records/codec.h"
#include "shared/records/registry_scope.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_events.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_container.h"
#include "shared/records/table_registry.h"
#include "shared/settings/printer_list.h"
#include "shared/settings/printer_settings.h"
#include "shared/settings/settings.h"
#include "shared/text/line_changes.h"
#include "shared/text/text_table.h"
#include "shared/zip/info_zip.h"

namespace {

constexpr TableId kTable = kTableStaff;

bool WaitFor(const std::string& word) {
  std::string line;
  return std::getline(std::cin, line) && line == word;
}

void Say(const std::string& line) {
  std::cout << line << std::endl;
}

// "failed", with the reason when whole-folder work stopped the write.
std::string Failed(int error) {
  if (!IsFolderWorkError(error) && error != kFolderWritesBusyError) return "failed";
  return "failed: " + cp1251::ToUtf8(FileErrorText(error));
}

// Waits for the end of the input.
void WaitForEnd() {
  std::string line;
  while (std::getline(std::cin, line)) {
  }
}

// The events the writes queue, taken as they come.
struct EventCounts {
  int failures = 0;
  int reloads = 0;
  void Take() {
    TableEvent e;
    while (PopTableEvent(e)) {
      if (e.code == kEventFailure) ++failures;
      if (e.code == kEventTableRegistered && e.argument == kTableReloaded) ++reloads;
    }
  }
};

struct Expected {
  bool deleted = false;
  std::string name;
  std::string note;
};

RecordBuffer MakeRecord(std::uint32_t id, const Expected& e) {
  RecordBuffer r{};
  TableNewRecordHeader(kTable, r);
  SetRecordId(id, r);
  if (e.deleted) r[0] = kRecordDeleted;
  SetFieldText(r, FieldTag{100}, e.name, 0);
  if (!e.note.empty()) SetFieldText(r, FieldTag{101}, e.note, 0);
  return r;
}

std::span<const std::uint8_t> Used(const RecordBuffer& r) {
  return std::span(r.data(), MeasureRecord(r));
}

int TableOps(const std::string& folder, const std::string& mark, int count) {
  SetProgramFolder(folder);
  TableRegistryScope tables;
  if (!RegisterTable(kTable, "./Staff.dat")) return 2;
  EventCounts events;
  TableEvent drained;
  while (PopTableEvent(drained)) {
  }
  std::map<std::uint32_t, Expected> own;
  std::vector<std::uint32_t> removed;
  int refused = 0;
  // One of the own records, picked by the step; 0 when there is none.
  auto pick = [&](int step, bool liveOnly) -> std::uint32_t {
    std::vector<std::uint32_t> ids;
    for (const auto& [id, e] : own)
      if (!liveOnly || !e.deleted) ids.push_back(id);
    return ids.empty() ? 0 : ids[std::size_t(step * 7919) % ids.size()];
  };

  Say("ready");
  if (!WaitFor("go")) return 3;
  for (int i = 0; i < count; ++i) {
    if (i == count / 2) {
      Say("half");
      if (!WaitFor("go")) return 3;
    }
    // A new record, stored or added.
    Expected fresh{false, mark + std::to_string(i), {}};
    RecordBuffer r = MakeRecord(0, fresh);
    const bool added = i % 2 == 0 ? TableWriteRecord(kTable, r) : TableAddRecord(kTable, r);
    if (added)
      own[GetRecordId(r)] = fresh;
    else
      ++refused;
    // A change of a record of its own, in place.
    if (const std::uint32_t id = i % 2 == 1 ? pick(i, false) : 0) {
      Expected changed = own[id];
      changed.note = "u" + std::to_string(i);
      if (TableUpdateRecord(kTable, Used(MakeRecord(id, own[id])), Used(MakeRecord(id, changed))))
        own[id] = changed;
      else
        ++refused;
    }
    // A record stored again.
    if (const std::uint32_t id = i % 3 == 2 ? pick(i + 1, false) : 0) {
      Expected changed = own[id];
      changed.note = "s" + std::to_string(i);
      RecordBuffer s = MakeRecord(id, changed);
      if (TableStoreRecord(kTable, s, true))
        own[id] = changed;
      else
        ++refused;
    }
    // A record flagged deleted.
    if (const std::uint32_t id = i % 5 == 4 ? pick(i + 2, true) : 0) {
      if (TableMarkDeleted(kTable, Used(MakeRecord(id, own[id]))))
        own[id].deleted = true;
      else
        ++refused;
    }
    // A record removed.
    if (const std::uint32_t id = i % 7 == 6 ? pick(i + 3, false) : 0) {
      if (TableRemoveRecord(kTable, Used(MakeRecord(id, own[id])))) {
        own.erase(id);
        removed.push_back(id);
      } else {
        ++refused;
      }
    }
    events.Take();
  }

  std::ofstream report(folder + "/report-" + mark + ".txt");
  for (const auto& [id, e] : own)
    report << id << ' ' << (e.deleted ? 1 : 0) << ' ' << e.name << ' '
           << (e.note.empty() ? "-" : e.note) << '\n';
  for (const std::uint32_t id : removed) report << "removed " << id << '\n';
  report << "refused " << refused << '\n';
  report << "failures " << events.failures << '\n';
  report << "reloads " << events.reloads << '\n';
  report.close();
  tables.End();
  Say(report ? "done" : "no report");
  return 0;
}

// The record an "open" gave, as it gave it and as "store" changes it, and
// whether it was read.
RecordBuffer& OpenedBase() {
  static RecordBuffer record{};
  return record;
}
RecordBuffer& Opened() {
  static RecordBuffer record{};
  return record;
}
bool& OpenedRead() {
  static bool read = false;
  return read;
}

std::vector<std::uint8_t> FromHex(const std::string& hex);

// One change of the registered Staff.dat: what the writer says of it, or
// nothing for a change it does not know.
std::optional<std::string> Change(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string& what = args[0];
  if (what == "add" && args.size() == 2) {
    RecordBuffer r = MakeRecord(0, {false, args[1], {}});
    return TableAddRecord(kTable, r) ? "id " + std::to_string(GetRecordId(r))
                                     : Failed(TableLastWriteError(kTable));
  }
  if (what == "update" && args.size() == 3) {
    const RecordBuffer r = MakeRecord(std::uint32_t(std::stoul(args[1])), {false, args[2], {}});
    return TableReplaceRecord(kTable, Used(r)) ? "ok" : Failed(TableLastWriteError(kTable));
  }
  if (what == "set" && (args.size() == 3 || args.size() == 4)) {
    // As a program's command changes one field: the record read, the field
    // set (or taken out without a text), the record written back.
    RecordBuffer r{};
    const bool read = TableReadRecord(kTable, std::uint32_t(std::stoul(args[1])), r);
    const RecordBuffer before = r;
    const FieldTag tag{static_cast<std::int16_t>(std::stoi(args[2]))};
    SetFieldText(r, tag, args.size() == 4 ? args[3] : std::string(), r.size());
    if (!read) return "failed";
    return TableUpdateRecord(kTable, Used(before), Used(r)) ? "ok"
                                                            : Failed(TableLastWriteError(kTable));
  }
  if (what == "put" && (args.size() == 3 || args.size() == 4)) {
    // The same with the field's bytes given in hex (a number, a set of
    // flags, a month of the base sums), taken out without them.
    RecordBuffer r{};
    const bool read = TableReadRecord(kTable, std::uint32_t(std::stoul(args[1])), r);
    const RecordBuffer before = r;
    const FieldTag tag{static_cast<std::int16_t>(std::stoi(args[2]))};
    const std::vector<std::uint8_t> bytes = FromHex(args.size() == 4 ? args[3] : std::string());
    SetField(r, tag, bytes.empty() ? nullptr : bytes.data(), bytes.size(), r.size());
    if (!read) return "failed";
    return TableUpdateRecord(kTable, Used(before), Used(r)) ? "ok"
                                                            : Failed(TableLastWriteError(kTable));
  }
  if (what == "open" && args.size() == 2) {
    // As an editor opens a record: the one of the id, or a fresh one.
    Opened().fill(0);
    OpenedRead() = TableReadOrNewRecord(kTable, std::uint32_t(std::stoul(args[1])), Opened());
    OpenedBase() = Opened();
    return OpenedRead() ? "read" : "fresh";
  }
  if (what == "store" && (args.size() == 2 || args.size() == 3)) {
    // Its OK: the field set on the record opened, which is stored by what
    // this program changed since it opened it.
    const FieldTag tag{static_cast<std::int16_t>(std::stoi(args[1]))};
    SetFieldText(Opened(), tag, args.size() == 3 ? args[2] : std::string(), Opened().size());
    return TableWriteRecord(kTable, StoreBase(OpenedRead(), OpenedBase()), Opened())
               ? "ok"
               : Failed(TableLastWriteError(kTable));
  }
  if (what == "remove" && args.size() == 2) {
    const RecordBuffer r = MakeRecord(std::uint32_t(std::stoul(args[1])), {});
    return TableRemoveRecord(kTable, Used(r)) ? "ok" : Failed(TableLastWriteError(kTable));
  }
  return std::nullopt;
}

int OneChange(const std::string& folder, const std::vector<std::string>& args) {
  SetProgramFolder(folder);
  const TableRegistryScope tables;
  if (!RegisterTable(kTable, "./Staff.dat")) return 2;
  const std::optional<std::string> said = Change(args);
  if (!said) return 2;
  Say(*said);
  return 0;
}

int Serve(const std::string& folder, const std::string& file) {
  SetProgramFolder(folder);
  const TableRegistryScope tables;
  if (!RegisterTable(kTable, "./" + file)) return 2;
  Say("ready");
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    const std::optional<std::string> said = Change(args);
    if (!said) return 2;
    Say(*said);
    TableEvent drained;
    while (PopTableEvent(drained)) {
    }
  }
  return 0;
}

int TextKeys(const std::string& file, std::uint32_t first, std::uint32_t step, int count) {
  TextDataTable table(file);
  table.Open();
  Say("ready");
  if (!WaitFor("go")) return 3;
  int failures = 0;
  for (int k = 0; k < count; ++k) {
    const std::uint32_t key = first + std::uint32_t(k) * step;
    const std::string text = "1;line one of " + std::to_string(key) + "\r\n2;" +
                             std::string(std::size_t(k % 9), 'x') + "\r\n";
    if (!table.WriteKey(key, text)) ++failures;
  }
  Say("failures " + std::to_string(failures));
  return 0;
}

int TextKey(const std::string& file, std::uint32_t key, const std::vector<std::string>& lines) {
  TextDataTable table(file);
  table.Open();
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  Say(table.WriteKey(key, text) ? "ok" : "failed");
  return 0;
}

int CalendarWindow(const std::string& file, std::uint32_t owner) {
  OpenStaffCalendarsTableAt(file);
  Say("ready");
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    int month = 0, year = 0;
    std::string flags, shownFlags;
    if (!(words >> month >> year >> flags)) return 2;
    words >> shownFlags;
    const auto parse = [&](const std::string& text) {
      MonthCalendar stored;
      stored.month = std::uint8_t(month);
      stored.SetYear(year);
      for (std::size_t d = 0; d < stored.days.size() && d < text.size(); ++d)
        stored.days[d] = text[d] == '1' ? 1 : 0;
      return stored;
    };
    ShownMonths::Change change{StaffMonthKey(month, year), std::nullopt, std::nullopt};
    if (flags != "-") change.now = parse(flags);
    if (!shownFlags.empty()) change.shown = parse(shownFlags);
    Say(StoreStaffCalendarMonths(owner, std::span(&change, 1)) ? "stored" : "failed");
  }
  CloseStaffCalendarsTable();
  return 0;
}

int ExtraPaymentsWindow(const std::string& file, const std::vector<std::string>& args) {
  OpenExtraPaymentsTable(file);
  ExtraPaymentEntry read;
  FindExtraPayment(std::uint32_t(std::stoul(args[0])), std::stoi(args[1]),
                   std::uint32_t(std::stoul(args[2])), read);
  std::optional<ExtraPaymentEntry> shown;
  if (read.amount != 0) shown = read;
  Say("shown " + std::to_string(read.amount));
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string what, text;
    words >> what;
    std::optional<ExtraPaymentEntry> now;
    if (what == "change") {
      ExtraPaymentEntry entry;
      if (!(words >> text) || !ParseExtraPaymentLine(entry, text)) return 2;
      now = entry;
    } else if (what != "delete") {
      return 2;
    }
    const ExtraPaymentStore store = StoreExtraPaymentChange({read.code, shown, now});
    Say(store == ExtraPaymentStore::kStored    ? "stored"
        : store == ExtraPaymentStore::kRemoved ? "refused"
                                               : "failed");
  }
  CloseExtraPayments();
  return 0;
}

// A window of another copy on an employee's list of items, as it read them
// (`shown`): says "shown <count>", then stores each change its input names
// with `store` and says what became of it.
template <class Item, class Parse, class Store>
int ListWindow(const std::vector<Item>& shown, Parse parse, Store store) {
  Say("shown " + std::to_string(shown.size()));
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string what;
    words >> what;
    typename ShownValues<int, Item>::Change change{0, std::nullopt, std::nullopt};
    if (what == "change" || what == "delete") {
      std::size_t n = 0;
      if (!(words >> n) || n < 1 || n > shown.size()) return 2;
      change.shown = shown[n - 1];
    }
    if (what == "add" || what == "change") {
      std::string text;
      Item item;
      if (!std::getline(words >> std::ws, text) || !parse(text, item)) return 2;
      change.now = item;
    }
    const auto stored = store(std::span(&change, 1));
    Say(!stored.written ? "failed" : stored.refused.empty() ? "stored" : "refused");
  }
  return 0;
}

int AbsencesWindow(const std::string& file, std::uint32_t owner) {
  OpenAbsencesTableAt(file);
  const int result = ListWindow(
      ReadOwnerAbsences(owner),
      [](const std::string& text, AbsenceItem& item) { return ParseAbsenceLine(item, text); },
      [&](std::span<const ShownAbsences::Change> changes) {
        return StoreAbsenceChanges(owner, changes);
      });
  CloseAbsencesTable();
  return result;
}

int LeaveWindow(const std::string& folder, std::uint32_t owner, int year) {
  SetProgramFolder(folder);
  TableRegistryScope tables;
  if (!RegisterTable(kTablePaymentKinds, "./Payments.dat") ||
      !RegisterTable(kTableStaff, "./Staff.dat") || !RegisterTable(kTableCalendar, "./Calendar.dat"))
    return 2;
  LoadWorkCalendar();
  LoadOldYearsRests();
  LoadStaffDueDays();
  SetLeaveClockYear([year] { return year; });
  OpenAbsencesTable();
  const int result = ListWindow(
      ReadOwnerAbsences(owner),
      [](const std::string& text, AbsenceItem& item) { return ParseAbsenceLine(item, text); },
      [&](std::span<const ShownAbsences::Change> changes) {
        return StoreAbsenceChanges(
            owner, changes, [owner](const AbsenceItem& a, std::span<const AbsenceItem> others) {
              return AbsenceWithinLeaveRest(owner, a, others, true, true);
            });
      });
  CloseAbsencesTable();
  FreeStaffDueDays();
  FreeOldYearsRests();
  FreeWorkCalendar();
  return result;
}

int OtherEmployersWindow(const std::string& folder, std::uint32_t employee) {
  SetProgramFolder(folder);
  const int result = ListWindow(
      LoadOtherEmployers(employee),
      [](const std::string& text, OtherEmployerIncome& entry) {
        return ParseOtherEmployerLine(text, entry);
      },
      [&](std::span<const ShownOtherEmployers::Change> changes) {
        return StoreOtherEmployerChanges(employee, changes);
      });
  FreeOtherEmployersTable();
  return result;
}

int ChildrenWindow(const std::string& folder, std::uint32_t employee) {
  SetProgramFolder(folder);
  const int result = ListWindow(
      LoadEmployeeChildren(employee),
      [](const std::string& text, ChildRecord& child) {
        child = ParseChildLine(text);
        return true;
      },
      [&](std::span<const ShownChildren::Change> changes) {
        return StoreEmployeeChildChanges(employee, changes);
      });
  CloseChildrenTable();
  return result;
}

int LineWindow(const std::string& file, std::uint32_t key) {
  TextDataTable table(file);
  table.Open();
  std::string shown;
  const bool stored = table.ReadRecordById(key, shown) > 0;
  Say(stored ? "shown 1" : "shown 0");
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string what, text;
    words >> what;
    LineStore store = LineStore::kFailed;
    if (what == "change" && std::getline(words >> std::ws, text))
      store = StoreLineChange(table, key, shown, stored, text);
    else if (what == "delete")
      store = table.DeleteKey(key) ? LineStore::kStored : LineStore::kFailed;
    else
      return 2;
    Say(store == LineStore::kStored    ? "stored"
        : store == LineStore::kRemoved ? "refused"
                                       : "failed");
  }
  return 0;
}

int DocumentWindow(const std::string& folder, std::uint32_t number) {
  SetProgramFolder(folder);
  OpenNssiDocuments();
  const std::vector<BenefitDocument> documents = ReadBenefitDocuments();
  const auto document = std::find_if(documents.begin(), documents.end(),
                                     [&](const BenefitDocument& d) { return d.number == number; });
  if (document == documents.end()) return 2;
  const std::string shown = ReadChangedCircumstances(number);
  Say("shown 1");
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string what, text;
    words >> what;
    if (what != "circumstances" || !std::getline(words >> std::ws, text)) return 2;
    text += "\r\n";
    const LineStore store = StoreBenefitDocumentChange(*document, *document, &shown, &text);
    Say(store == LineStore::kStored    ? "stored"
        : store == LineStore::kRemoved ? "refused"
                                       : "failed");
  }
  CloseNssiData();
  return 0;
}

int ColumnSet(const std::string& folder, int form, int tag, const std::string& what) {
  SetProgramFolder(folder);
  if (what != "show" && what != "hide") return 2;
  TableFormsManager forms;
  if (!forms.OpenForm(form)) {
    Say("failed");
    return 0;
  }
  FormColumn column;
  bool found = false;
  for (int n = 0; forms.GetColumn(n, column); ++n) {
    if (column.tableId != kTableStaff || column.tag.Number() != tag) continue;
    column.flags = what == "hide" ? column.flags | FormColumn::kHidden
                                  : column.flags & ~FormColumn::kHidden;
    found = forms.SetColumn(n, column);
  }
  Say(found && forms.SaveForm() ? "ok" : "failed");
  forms.CloseForm();
  return 0;
}

int AnotherPayrollCopy(const std::string& folder) {
  SetProgramFolder(folder);
  LoadSalariesConfig();
  LoadExtraPayRows();
  LoadPrinterSettings(FixedPrinterList{});
  Say("ready");
  SalariesConfig& config = CurrentSalariesConfig();
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string what;
    words >> what;
    if (what == "rates") {
      for (std::size_t n = 0; n < 4; ++n) {
        std::string rate;
        if (!(words >> rate)) return 2;
        config.lecturerRates[n].assign(rate);
      }
    } else if (what == "login" || what == "card") {
      int value = 0;
      if (!(words >> value)) return 2;
      if (what == "login")
        config.passwordAccess = std::uint8_t(value);
      else
        config.cardZeroingFlag = value;
    } else if (what == "sort") {
      int mode = 0;
      if (!(words >> mode)) return 2;
      config.payslipSortMode = std::uint16_t(mode);
    } else if (what == "host") {
      std::string host;
      if (!(words >> host)) return 2;
      config.serverHost.assign(host);
    } else if (what == "editor-page") {
      int page = 0;
      if (!(words >> page)) return 2;
      config.payrollEditorPage = std::uint8_t(page);
    } else if (what == "layout") {
      std::int32_t left = 0, width = 0, height = 0;
      if (!(words >> left >> width >> height)) return 2;
      for (PayslipLayout* layout : {&config.payslipLayout, &config.recapLayout}) {
        layout->leftMargin = left;
        layout->pageWidth = width;
        layout->pageHeight = height;
      }
    } else if (what == "word") {
      std::string path;
      words >> path;
      config.wordPath.assign(path);
    } else if (what == "save") {
      Say(SaveSalariesConfig() ? "stored" : "failed");
    } else if (what == "printer") {
      std::string field;
      std::int32_t value = 0;
      if (!(words >> field >> value) || (field != "width" && field != "height")) return 2;
      const PrinterSettings shown = CurrentPrinterSettings();
      PrinterSettings now = shown;
      (field == "width" ? now.pageWidth : now.pageHeight) = value;
      Say(StorePrinterSettingsChanges(shown, now, CurrentPrinterSettings()) ? "stored" : "failed");
    } else if (what == "extra-pay") {
      int month = 0, year = 0;
      std::uint32_t paid = 0, advance = 0;
      if (!(words >> month >> year >> paid >> advance)) return 2;
      const std::vector<ExtraPayMonth> shown = GetExtraPayRows();
      std::vector<ExtraPayMonth> now;
      for (const ExtraPayMonth& r : shown)
        if (r.month != month || r.year != year) now.push_back(r);
      if (paid != 0 || advance != 0)
        now.push_back({std::uint8_t(month), std::uint16_t(year), paid, advance});
      bool saved = false;
      (void)StoreExtraPayChanges(shown, now, &saved);
      Say(saved ? "stored" : "failed");
    } else {
      return 2;
    }
  }
  return 0;
}

int PayslipItem(const std::string& file, std::uint32_t employee, std::uint16_t code,
                std::int64_t cents) {
  TableDataContainer table;
  RecordBuffer read{};
  const int at = table.Open(file) ? table.IndexOf(employee) : -1;
  if (at < 0 || !table.ReadRecordAt(at, read)) {
    Say("failed");
    return 0;
  }
  PayrollRecord payslip;
  UnpackPayroll(payslip, read);
  bool found = false;
  for (int i = 0; i < payslip.accrualCount && !found; ++i)
    if (payslip.accrualCodes[std::size_t(i)] == code) {
      payslip.accrualAmounts[std::size_t(i)] = double(cents) / 100;
      found = true;
    }
  for (int i = 0; i < payslip.deductionCount && !found; ++i)
    if (payslip.deductionCodes[std::size_t(i)] == code) {
      payslip.deductionAmounts[std::size_t(i)] = double(cents) / 100;
      found = true;
    }
  RecordBuffer record = read;
  PackPayroll(payslip, record);
  Say(found && table.UpdateRecord(read, record, true) ? "ok" : "failed");
  return 0;
}

int CorrectionsScreen(const std::string& folder, const std::string& kind,
                      std::uint32_t employee) {
  SetProgramFolder(folder);
  const bool payroll = kind == "payroll";
  const int size = int(payroll ? kPayrollMasterCorrectionSize : kBalanceMasterCorrectionSize);
  StructuredArray read(nullptr, nullptr, size);
  StructuredArray entries(nullptr, nullptr, size);
  if (payroll)
    (void)LoadPayrollMasterCorrections(employee, read);
  else
    (void)LoadBalanceMasterCorrections(employee, read, 0, 0);
  CopyMasterCorrections(read, entries);
  Say("ready");
  const auto find = [&](int month, int year) {
    for (int i = 0; i < entries.Count(); ++i)
      if (entries.Item(i)[4] == month && ReadU16(entries.Item(i) + 5) == year) return i;
    return -1;
  };
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string what;
    int month = 0, year = 0;
    std::int32_t value = 0;
    words >> what;
    if (what == "save") {
      const MasterCorrectionStore stored =
          payroll ? StorePayrollMasterCorrectionChanges(employee, read, entries)
                  : StoreBalanceMasterCorrectionChanges(employee, read, entries);
      Say(stored == MasterCorrectionStore::kStored    ? "stored"
          : stored == MasterCorrectionStore::kRefused ? "refused"
                                                      : "failed");
      continue;
    }
    if (!(words >> month >> year) || (what == "put" && !(words >> value))) return 2;
    const int at = find(month, year);
    if (what == "remove") {
      if (at >= 0) entries.Delete(at);
      continue;
    }
    if (what != "put") return 2;
    // The item: of a payroll entry the hidden wage-fund correction, or
    // "income-tax"; of a balance entry the fund of that code, added with a
    // rate of 1% where the entry has none.  A named item changes the
    // month's entry; without one the entry is made anew, with the wage
    // fund, or fund 1, alone.
    std::string item;
    words >> item;
    std::vector<std::uint8_t> bytes(std::size_t(size), 0);
    const bool inPlace = at >= 0 && !item.empty();
    if (inPlace) std::copy_n(entries.Item(at), bytes.size(), bytes.begin());
    if (payroll) {
      PayrollMasterCorrection entry;
      if (inPlace)
        entry = ParsePayrollMasterCorrection(SpanAt<kPayrollMasterCorrectionSize>(bytes, 0));
      entry.recordId = employee;
      entry.payslip.month = entry.collected.month = std::uint8_t(month);
      entry.payslip.year = entry.collected.year = std::uint16_t(year);
      (item == "income-tax" ? entry.collected.incomeTax : entry.collected.wageFund) = value;
      StorePayrollMasterCorrection(entry, SpanAt<kPayrollMasterCorrectionSize>(bytes, 0));
    } else {
      BalanceMasterCorrection entry;
      if (inPlace)
        entry = ParseBalanceMasterCorrection(SpanAt<kBalanceMasterCorrectionSize>(bytes, 0));
      entry.recordId = employee;
      entry.month = std::uint8_t(month);
      entry.year = std::uint16_t(year);
      const std::uint8_t fund = item.empty() ? 1 : std::uint8_t(std::stoi(item));
      std::size_t n = 0;
      while (n < entry.funds.size() && entry.funds[n] != 0 && entry.funds[n] != fund) ++n;
      if (n == entry.funds.size()) return 2;
      if (entry.funds[n] == 0) {
        entry.funds[n] = fund;
        entry.rates[n] = 1000;
      }
      entry.bases[n] = value;
      StoreBalanceMasterCorrection(entry, SpanAt<kBalanceMasterCorrectionSize>(bytes, 0));
    }
    if (at >= 0)
      std::copy(bytes.begin(), bytes.end(), entries.Item(at));
    else if (!entries.Add(bytes.data()))
      return 2;
  }
  return 0;
}

int Settings(const std::string& folder, const std::vector<std::string>& args) {
  SetProgramFolder(folder);
  (void)LoadSystemSettings();
  Say("ready");
  if (!WaitFor("go")) return 3;
  bool ok = false;
  if (args.size() == 3 && args[0] == "month") {
    ok = UpdateSystemSettings([&](SystemSettings& s) {
      s.SetCurrentMonth(std::stoi(args[1]));
      s.SetCurrentYear(std::stoi(args[2]));
      return true;
    });
  } else if (args.size() == 2 && args[0] == "leave-year") {
    ok = UpdateSystemSettings([&](SystemSettings& s) {
      s.SetLeaveYear(std::stoi(args[1]));
      return true;
    });
  } else {
    return 2;
  }
  Say(ok ? "ok" : Failed(LastFileError()));
  return 0;
}

std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(std::uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Another copy's change of a user field of Staff.dat, as its fields dialog
// stores it: a field added (the first free tag from 20000) or one replaced,
// its descriptor given in hex.
int UserField(const std::string& folder, const std::string& what, const std::string& hex) {
  SetProgramFolder(folder);
  const TableRegistryScope tables;
  if (!RegisterTable(kTableStaff, "./Staff.dat")) return 2;
  const std::vector<std::uint8_t> bytes = FromHex(hex);
  ColumnDescriptor field;
  if (bytes.size() != field.bytes.size()) return 2;
  std::copy(bytes.begin(), bytes.end(), field.bytes.begin());
  const bool ok = what == "add"
                      ? TableAddUserColumn(kTableStaff, field, kStaffFieldFirstUserColumn, kNoField)
                  : what == "remove" ? TableRemoveColumn(kTableStaff, field)
                                     : TableReplaceColumn(kTableStaff, field);
  Say(ok ? "ok " + std::to_string(field.Tag().Number()) : "failed");
  return 0;
}

int PutItem(const std::string& file, int itemSize, std::size_t keyLength, const std::string& hex,
            bool drop = false) {
  const std::vector<std::uint8_t> item = FromHex(hex);
  if (item.size() != std::size_t(itemSize) || keyLength > item.size()) return 2;
  Say("ready");
  if (!WaitFor("go")) return 3;
  StructuredArray items(nullptr, nullptr, itemSize);
  bool ok = !FileExists(file) || items.LoadFromFile(file);
  int at = 0;
  while (at < items.Count() && std::memcmp(items.Item(at), item.data(), keyLength) != 0) ++at;
  if (drop)
    ok = ok && at < items.Count() && (items.Delete(at), true);
  else if (at < items.Count())
    std::memcpy(items.Item(at), item.data(), item.size());
  else
    ok = ok && items.Add(item.data());
  Say(ok && items.SaveToFile(file) ? "ok" : "failed");
  return 0;
}

// The processes that hold the file open, each with its locks of it, from
// /proc: "; held by <pid> (<name>) [<lock>]" for each; empty when none.
std::string HoldersOf(const std::string& file) {
  struct stat target {};
  if (::stat(file.c_str(), &target) != 0) return {};
  std::string holders;
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fdError;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
      struct stat open {};
      if (::stat(fd.path().c_str(), &open) != 0 || open.st_dev != target.st_dev ||
          open.st_ino != target.st_ino)
        continue;
      std::string name, line, locks;
      std::getline(std::ifstream(process.path() / "comm"), name);
      std::ifstream info(process.path() / "fdinfo" / fd.path().filename());
      while (std::getline(info, line))
        if (line.starts_with("lock:")) {
          std::ranges::replace(line, '\t', ' ');
          locks += " [" + line + "]";
        }
      holders += "; held by " + pid + " (" + name + ")" + locks;
    }
  }
  return holders;
}

// Puts each file (its path, then its bytes in hex) in place whole, one
// after the other, as a program puts a settings or side file in place.
// Says "ok", or "failed: " with the file that could not be put, why, and
// the processes that hold it.
int PutFiles(const std::vector<std::string>& pairs) {
  for (std::size_t n = 0; n + 1 < pairs.size(); n += 2)
    if (!WriteFileAtomic(pairs[n], FromHex(pairs[n + 1]))) {
      const int error = LastFileError();
      Say("failed: " + pairs[n] + ": " + cp1251::ToUtf8(FileErrorText(error)) + " (" +
          std::to_string(error) + ")" + HoldersOf(pairs[n]));
      return 0;
    }
  Say("ok");
  return 0;
}

int Hold(const std::string& file) {
  const FileHandle held = OpenFileForWriting(file);
  Say(held ? "held" : "failed");
  WaitForEnd();
  return 0;
}

int HoldRead(const std::string& file) {
  const FileHandle held = OpenFileForReading(file);
  Say(held ? "held" : "failed");
  WaitForEnd();
  return 0;
}

int ReadLock(const std::string& file) {
  const FileHandle held = OpenFileForReading(file);
  Say(held ? "ok" : "failed");
  return 0;
}

// Holds the work lock of the folder until its input closes, as a program
// at work on the folder does.
int HoldWork(const std::string& folder, const std::string& name) {
  const WorkLock held = WorkLock::Take(folder, name);
  Say(held ? "held" : "failed");
  WaitForEnd();
  return 0;
}

// Waits for "release" or the end of the input; true at the one.
bool WaitForRelease() {
  std::string line;
  while (std::getline(std::cin, line))
    if (line == "release") return true;
  return false;
}

// Whole-folder work, or a write, held until released; "released" is said
// once it is let go.
int HoldFolderWork(const std::string& folder, const std::string& name) {
  FolderWork held = FolderWork::Take(folder, name);
  Say(held ? "held" : Failed(LastFileError()));
  if (!held) return 0;
  const bool asked = WaitForRelease();
  held.Release();
  if (asked) Say("released");
  return 0;
}

int HoldFolderWrite(const std::string& folder) {
  SetProgramFolder(folder);
  bool asked = false;
  {
    const DataFolderWrite held(std::filesystem::path(folder) / "Staff.dat");
    Say(held ? "held" : Failed(LastFileError()));
    if (!held) return 0;
    asked = WaitForRelease();
  }
  if (asked) Say("released");
  return 0;
}

int TakeFolderWork(const std::string& folder, const std::string& name) {
  SetProgramFolder(folder);
  const FolderWork work = FolderWork::Take(folder, name);
  return work && WriteFileAtomic(std::filesystem::path(folder) / "taken", std::string_view("x"))
             ? 0
             : 1;
}

// The backup's renames, the first followed by a stop until the test says
// "go".
int RenameThenStop(const char* from, const char* to) {
  static int count = 0;
  const int done = std::rename(from, to);
  if (++count == 1) {
    Say("aside");
    if (!WaitFor("go")) std::_Exit(3);
  }
  return done;
}

int Backup(const std::string& folder, int year, bool pause) {
  SetProgramFolder(folder);
  if (pause) SetBackupRenameCall(RenameThenStop);
  Say(BackupDataFiles(year).ok ? "ok" : "failed");
  return 0;
}

// A swap of one file held open after its commit, as a restore or a month
// close of another program is while it works.
int Swap(const std::string& folder, const std::string& journal, const std::string& file,
         const std::string& text) {
  FileSwap swap(folder, journal);
  if (!swap.Begin() || !swap.StageBytes(file, Bytes(text)) || !swap.Commit()) {
    Say("failed");
    return 1;
  }
  Say("committed");
  if (!WaitFor("go")) return 1;
  const bool finished = swap.Finish();
  Say(finished ? "finished" : "failed");
  return finished ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (std::getenv("DATA_WRITER_STEPS")) {
    // The test orders this program's steps against another's: a store that
    // holds its file says "held" and waits for "go" before it changes it; a
    // wait for a lock another holds says "waiting" and waits for "go"
    // before it tries again.
    SetFileChangeStepHook([](const std::filesystem::path&) {
      Say("held");
      if (!WaitFor("go")) std::_Exit(3);
    });
    FileRetry().pause = [](std::chrono::milliseconds) {
      Say("waiting");
      if (!WaitFor("go")) std::_Exit(3);
    };
  }
  if (const char* wait = std::getenv("DATA_WRITER_RETRY_MS")) {
    const std::chrono::milliseconds total(std::atoi(wait));
    FileRetry().total = total;
    FileRetry().workWait = total;
  }
  if (args.size() == 4 && args[0] == "table-ops")
    return TableOps(args[1], args[2], std::stoi(args[3]));
  if ((args.size() == 2 || args.size() == 3) && args[0] == "table-serve")
    return Serve(args[1], args.size() == 3 ? args[2] : "Staff.dat");
  if (args.size() >= 3 && args[0] == "table")
    return OneChange(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  if (args.size() == 5 && args[0] == "text-keys")
    return TextKeys(args[1], std::uint32_t(std::stoul(args[2])), std::uint32_t(std::stoul(args[3])),
                    std::stoi(args[4]));
  if (args.size() >= 3 && args[0] == "text-key")
    return TextKey(args[1], std::uint32_t(std::stoul(args[2])),
                   std::vector<std::string>(args.begin() + 3, args.end()));
  if (args.size() == 3 && args[0] == "absences-window")
    return AbsencesWindow(args[1], std::uint32_t(std::stoul(args[2])));
  if (args.size() == 3 && args[0] == "calendar-window")
    return CalendarWindow(args[1], std::uint32_t(std::stoul(args[2])));
  if (args.size() == 5 && args[0] == "extra-payments-window")
    return ExtraPaymentsWindow(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  if (args.size() == 3 && args[0] == "other-employers-window")
    return OtherEmployersWindow(args[1], std::uint32_t(std::stoul(args[2])));
  if (args.size() == 4 && args[0] == "leave-window")
    return LeaveWindow(args[1], std::uint32_t(std::stoul(args[2])), std::stoi(args[3]));
  if (args.size() == 4 && args[0] == "user-field") return UserField(args[1], args[2], args[3]);
  if (args.size() == 5 && args[0] == "column-set")
    return ColumnSet(args[1], std::stoi(args[2]), std::stoi(args[3]), args[4]);
  if (args.size() == 3 && args[0] == "document-window")
    return DocumentWindow(args[1], std::uint32_t(std::stoul(args[2])));
  if (args.size() == 3 && args[0] == "line-window")
    return LineWindow(args[1], std::uint32_t(std::stoul(args[2])));
  if (args.size() == 3 && args[0] == "children-window")
    return ChildrenWindow(args[1], std::uint32_t(std::stoul(args[2])));
  if (args.size() >= 4 && args[0] == "settings")
    return Settings(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  if (args.size() == 4 && args[0] == "corrections")
    return CorrectionsScreen(args[1], args[2], std::uint32_t(std::stoul(args[3])));
  if (args.size() == 2 && args[0] == "settings-copy") return AnotherPayrollCopy(args[1]);
  if (args.size() == 5 && args[0] == "payslip-item")
    return PayslipItem(args[1], std::uint32_t(std::stoul(args[2])),
                       std::uint16_t(std::stoul(args[3])), std::stoll(args[4]));
  if (args.size() == 5 && (args[0] == "item" || args[0] == "drop-item"))
    return PutItem(args[1], std::stoi(args[2]), std::size_t(std::stoul(args[3])), args[4],
                   args[0] == "drop-item");
  if (args.size() >= 3 && args.size() % 2 == 1 && args[0] == "put")
    return PutFiles(std::vector<std::string>(args.begin() + 1, args.end()));
  if (args.size() == 2 && args[0] == "hold") return Hold(args[1]);
  if (args.size() == 2 && args[0] == "hold-read") return HoldRead(args[1]);
  if (args.size() == 3 && args[0] == "hold-work") return HoldWork(args[1], args[2]);
  if (args.size() == 2 && args[0] == "read-lock") return ReadLock(args[1]);
  if (args.size() == 3 && args[0] == "hold-folder-work") return HoldFolderWork(args[1], args[2]);
  if (args.size() == 2 && args[0] == "hold-folder-write") return HoldFolderWrite(args[1]);
  if (args.size() == 3 && args[0] == "take-folder-work") return TakeFolderWork(args[1], args[2]);
  if ((args.size() == 3 || (args.size() == 4 && args[3] == "pause")) && args[0] == "backup")
    return Backup(args[1], std::stoi(args[2]), args.size() == 4);
  if (args.size() == 5 && args[0] == "swap") return Swap(args[1], args[2], args[3], args[4]);
  return 2;
}
