// A small company written in code for the main window's tests: every table of
// the payroll program (most of them empty), System.cfg for March 2025, one
// employer with two divisions, three employees, a few payment kinds, the
// statutory amounts and a monthly tax table.
#pragma once

#include <cstdint>
#include <filesystem>

// Writes the files into the folder.  Employees 1 to 3 (3 holds a second
// contract, field 1 "2"); SalData also holds a record of employee 9, who does
// not exist.
void WriteSmallCompany(const std::filesystem::path& folder);
void WriteSystemSettings(int month, int year);
