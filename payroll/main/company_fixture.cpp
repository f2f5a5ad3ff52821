#include "payroll/main/company_fixture.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/codepage.h"
#include "shared/records/system_settings.h"
#include "shared/records/table_registry.h"
#include "testsupport/record_file_builder.h"

void WriteSystemSettings(int month, int year) {
  SystemSettings s;
  s.SetMarker(1);
  s.SetCurrentMonth(month);
  s.SetCurrentYear(year);
  s.SetLeaveYear(year);
  SetSystemSettings(s);
  EXPECT_TRUE(SaveSystemSettings());
}

void WriteSmallCompany(const std::filesystem::path& folder) {
  WriteSystemSettings(3, 2025);
  const auto path = [&](const char* name) { return folder / name; };

  RecordFileBuilder()
      .Column({100, 0, 0, "НОМЕР"_cp, "Номер"_cp})
      .Column({110, 0, 0, "ИМЕ"_cp, "Име"_cp})
      .Column({130, 0, 0, "ФАМИЛИЯ"_cp, "Фамилия"_cp})
      .Column({300, 0, 0, "ОТДЕЛ"_cp, "Отдел"_cp})
      .Column({350, 12, 0, "ЗАПЛАТА"_cp, "Заплата (лв.)"_cp})
      .Add(TestRecord(1)
               .Text(1, "1")
               .Text(100, "1")
               .Text(110, "Иван"_cp)
               .Text(130, "Петров"_cp)
               .Int(300, 1)
               .Int(310, 1)
               .Text(350, "1500.00"))
      .Add(TestRecord(2)
               .Text(1, "1")
               .Text(100, "2")
               .Text(110, "Мария"_cp)
               .Text(130, "Георгиева"_cp)
               .Int(300, 2)
               .Int(310, 1)
               .Text(350, "1800.00"))
      .Add(TestRecord(3)
               .Text(1, "2")
               .Text(100, "3")
               .Text(110, "Иван"_cp)
               .Text(130, "Петров"_cp)
               .Int(300, 1)
               .Int(310, 1)
               .Text(350, "600.00"))
      .WriteTo(path("Staff.dat"));
  RecordFileBuilder().Add(TestRecord(1).Text(60, "Пример ООД"_cp)).WriteTo(path("Employer.dat"));
  RecordFileBuilder()
      .Add(TestRecord(1).Text(2, "Администрация"_cp).Int(3, 1))
      .Add(TestRecord(2).Text(2, "Производство"_cp).Int(3, 1))
      .WriteTo(path("Division.dat"));
  RecordFileBuilder()
      .Add(TestRecord(1).Text(14000, "1"))
      .Add(TestRecord(2).Text(14000, "2"))
      .Add(TestRecord(9).Text(14000, "9"))
      .WriteTo(path("SalData.dat"));
  RecordFileBuilder()
      .Column({1, 0, 0, "ВИД"_cp, "Вид"_cp})
      .Column({6, 0, 0, "ИМЕ"_cp, "Име"_cp})
      .Add(TestRecord(11001).Text(1, "1").Text(5, "1050").Text(6, "Премия"_cp).Text(7, "Премия"_cp))
      .Add(TestRecord(11012).Text(1, "1").Text(5, "1012").Text(6, "Служебно"_cp).Text(7, "Сл."_cp))
      .Add(TestRecord(15000)
               .Text(1, "3")
               .Text(5, "5000")
               .Text(6, "Удръжка"_cp)
               .Text(7, "Удр."_cp)
               .Text(2, "15001"))
      .Add(TestRecord(16000).Text(1, "3").Text(5, "6000").Text(6, "Заем"_cp).Text(7, "Заем"_cp))
      .WriteTo(path("Payments.dat"));
  RecordFileBuilder()
      .Add(TestRecord(1)
               .Text(1, "01.01.2025")
               .Text(2, "1077.00")
               .Text(3, "1077.00")
               .Text(4, "4130.00"))
      .Add(TestRecord(2)
               .Text(1, "01.01.2024")
               .Text(2, "933.00")
               .Text(3, "933.00")
               .Text(4, "3750.00"))
      .WriteTo(path("MinSal.dat"));
  RecordFileBuilder()
      .Column({1, 12, 0, "ОТ"_cp, "От"_cp})
      .Column({2, 12, 0, "ДО"_cp, "До"_cp})
      .Column({3, 12, 0, "ДАНЪК"_cp, "Данък"_cp})
      .Column({4, 12, 0, "ПРОЦЕНТ"_cp, "Процент"_cp})
      .Add(TestRecord(1).Text(1, "0.00").Text(2, "1000.00").Text(3, "0.00").Text(4, "10.00"))
      .Add(TestRecord(2).Text(1, "1000.01").Text(3, "100.00").Text(4, "10.00"))
      .WriteTo(path("TaxTbl1.dat"));
  RecordFileBuilder()
      .Column({1, 0, 0, "НОМЕР"_cp, "Номер"_cp})
      .Column({2, 0, 0, "ИМЕ"_cp, "Име"_cp})
      .Add(TestRecord(1).Text(1, "1").Text(2, "Администрация"_cp))
      .WriteTo(path("BalanceGroups.dat"));
  RecordFileBuilder()
      .Column({100, 0, 0, "КОД"_cp, "Код"_cp})
      .Column({101, 0, 0, "ИМЕ"_cp, "Банка"_cp})
      .WriteTo(path("Banks.dat"));

  const std::set<std::string> written = {"Staff.dat",   "Employer.dat",      "Division.dat",
                                         "SalData.dat", "Payments.dat",      "MinSal.dat",
                                         "TaxTbl1.dat", "BalanceGroups.dat", "Banks.dat"};
  for (const TableFileName& table : kSalariesTables)
    if (!written.contains(table.fileName)) RecordFileBuilder().WriteTo(folder / table.fileName);
}
