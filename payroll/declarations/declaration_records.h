// The declaration-1 records beyond the month's own build: the defaults of an
// employee, a closed month built again from its archives, and the operations
// on the two Staff records of one person (the later record names the other
// in Staff field 2), which are reported together.
#pragma once

#include <cstdint>

#include "payroll/declarations/declaration_build.h"

// A zeroed record with the insured kind (Staff field 480), the qualification
// group (field 260) and the economic activity code (field 1 of the NCEcAct
// record named by field 390, at most 4 characters) of the Staff record; all
// zeros for an empty span.
void InitDeclarationFromStaffRecord(Declaration1Record& out, ConstRecordSpan staff);
// The same three fields from the current Staff table, and the days code
// "00000".
void DefaultDeclarationRecord(std::uint32_t staffId, Declaration1Record& out);
// The stored month of table 10210 (true), else the default record (false).
bool GetDeclarationRecord(std::uint32_t staffId, int month, int year, Declaration1Record& out);
// A closed month built from its archives (corrected copies first), with the
// payment kinds of that month; all zeros without an archived Staff record,
// without a RecordId, or for an invalid month.
void BuildDeclarationRecord(std::uint32_t staffId, int month, int year, Declaration1Record& out);

// Equal insured kind, activity code, qualification group, working-time code
// and hours digit of the days code.
bool SameInsuranceData(const Declaration1Record& a, const Declaration1Record& b);
// Adds the linked record's health income, social expenses, insurable
// income, gross pay, taxable income, net pay and monthly tax into the record.
void AddLinkedDeclarationAmounts(Declaration1Record& record, const Declaration1Record& linked);
// Two records of one person with different insurance data: their insurable,
// health and unpaid-leave health incomes together stay within the maximum,
// lowered in a fixed order (the same whichever record is being written).
void CapJointDeclarationIncome(Declaration1Record& lower, Declaration1Record& higher,
                               double maximum);
// The linked Staff RecordId of the employee's archived Staff record of the
// month; 0 when there is none, or the linked record is missing from that
// month's archive or marked deleted there.
std::uint32_t GetArchivedLinkedStaffId(std::uint32_t staffId, int month, int year);
