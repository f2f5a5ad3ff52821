// Staff.dat (table 1000), one record per employment contract: the fields the
// code reads.  A number is a decimal text unless a width is given; a date is
// "dd.mm.yyyy".
#pragma once

#include "shared/records/field_tag.h"

// '1' the main record, '2' the second contract of an employee.
inline constexpr FieldTag kStaffFieldContractKind{1};
// 4 bytes: the RecordId of the employee's other record.
inline constexpr FieldTag kStaffFieldLinkedRecord{2};
inline constexpr FieldTag kStaffFieldNumber{100};  // employee number
inline constexpr FieldTag kStaffFieldFirstName{110};
inline constexpr FieldTag kStaffFieldMiddleName{120};
inline constexpr FieldTag kStaffFieldLastName{130};
// 'Д' or 'д' first: a foreigner, whose age is read from the birth date
// rather than from the personal number.
inline constexpr FieldTag kStaffFieldForeigner{140};
inline constexpr FieldTag kStaffFieldPersonalNumber{150};
// 4-byte RecordIds of the classifiers: sex (table 1060), education (1050),
// position (1040).
inline constexpr FieldTag kStaffFieldSex{160};
inline constexpr FieldTag kStaffFieldEducation{170};
inline constexpr FieldTag kStaffFieldFirstSpeciality{180};   // 4 bytes: RecordId of table 1055
inline constexpr FieldTag kStaffFieldSecondSpeciality{190};  // 4 bytes: RecordId of table 1055
inline constexpr FieldTag kStaffFieldPosition{200};
inline constexpr FieldTag kStaffFieldCategory{205};  // 4 bytes: RecordId of table 1045
// The seniority bonus: percent a year, minimum years, and the length of
// service in the speciality, total and teaching.
inline constexpr FieldTag kStaffFieldSeniorityPercent{210};
inline constexpr FieldTag kStaffFieldSeniorityMinYears{220};
inline constexpr FieldTag kStaffFieldSpecialityService{230};
inline constexpr FieldTag kStaffFieldTotalService{240};
inline constexpr FieldTag kStaffFieldTeachingService{245};
inline constexpr FieldTag kStaffFieldAmount250{250};  // an amount, converted with the currency
// 4 bytes: the employee's group in the employer's table (the qualification
// group of the declarations).
inline constexpr FieldTag kStaffFieldEmployerGroup{260};
inline constexpr FieldTag kStaffFieldDaysCodeDigit{280};  // a digit of the declarations' days code
inline constexpr FieldTag kStaffFieldDegree{270};         // 4 bytes: RecordId of table 1140
inline constexpr FieldTag kStaffFieldDailyHours{290};     // whole hours ("8 часа" reads 8)
inline constexpr FieldTag kStaffFieldDivision{300};       // 4 bytes: RecordId of table 1030
inline constexpr FieldTag kStaffFieldEmployer{310};       // 4 bytes: RecordId of table 1300
inline constexpr FieldTag kStaffFieldBirthDate{320};
inline constexpr FieldTag kStaffFieldReducedCapacity{330};  // 'Д' or 'д' first: yes
inline constexpr FieldTag kStaffFieldContractType{340};     // 4 bytes: RecordId of table 1080
inline constexpr FieldTag kStaffFieldSalary{350};
// The salary with the seniority bonus, the daily base of sickness.
inline constexpr FieldTag kStaffFieldSalaryWithBonus{355};
// The term of the contract: a date or "безсрочен".
inline constexpr FieldTag kStaffFieldContractTerm{360};
inline constexpr FieldTag kStaffFieldHireDate{364};
inline constexpr FieldTag kStaffFieldLeaveDate{365};  // the first day no longer employed
// 1 byte, 0-2: the first digit of the declarations' days code.
inline constexpr FieldTag kStaffFieldDaysCodeKind{366};
// The profession and the economic activity, each as a pair of 4-byte
// RecordIds of its classifier (tables 1130 and 1120), one shown as the code
// and one as the name; the two of a pair are kept equal.
inline constexpr FieldTag kStaffFieldProfession{370};
inline constexpr FieldTag kStaffFieldProfessionName{380};
inline constexpr FieldTag kStaffFieldEconomicActivity{390};
inline constexpr FieldTag kStaffFieldEconomicActivityName{400};
inline constexpr FieldTag kStaffFieldAddressNumber{410};
inline constexpr FieldTag kStaffFieldAddressStreet{420};
inline constexpr FieldTag kStaffFieldAddressPlace{430};
inline constexpr FieldTag kStaffFieldEkatte{435};  // the EKATTE code of the place of work
inline constexpr FieldTag kStaffFieldRegion{440};  // 4 bytes: RecordId of table 1090
inline constexpr FieldTag kStaffFieldOfficePhone{450};
inline constexpr FieldTag kStaffFieldHomePhone{460};
inline constexpr FieldTag kStaffFieldMobilePhone{470};
inline constexpr FieldTag kStaffFieldEmail{471};
// 4 bytes: RecordId of the insured kind (table 1110).
inline constexpr FieldTag kStaffFieldInsuredKind{480};
inline constexpr FieldTag kStaffFieldRecapGroup{485};     // 4 bytes: RecordId of table 1150
inline constexpr FieldTag kStaffFieldLecturerHours{490};  // the quantity of accrual 10110
// The identity card: number, date and issuer.
inline constexpr FieldTag kStaffFieldIdCardNumber{500};
inline constexpr FieldTag kStaffFieldIdCardDate{510};
inline constexpr FieldTag kStaffFieldIdCardIssuer{520};
inline constexpr FieldTag kStaffFieldBic{530};          // of the account for benefits
inline constexpr FieldTag kStaffFieldIban{540};         // of the account for benefits
inline constexpr FieldTag kStaffFieldBenefitBank{545};  // 4 bytes: RecordId of table 10400
inline constexpr FieldTag kStaffFieldWorkedHours{600};
// The overtime hours of the month: the quantity of accrual 10215.
inline constexpr FieldTag kStaffFieldOvertimeHours{610};
inline constexpr FieldTag kStaffFieldOwnCalendar{615};    // 1 byte, nonzero: an individual calendar
inline constexpr FieldTag kStaffFieldLifeInsurance{700};  // 1 byte, nonzero: insured
// 4 bytes of bits; bit 1: the teaching service does not grow at the close.
inline constexpr FieldTag kStaffFieldCloseFlags{1001};
// The columns a user adds to the staff take the tags from here on.
inline constexpr FieldTag kStaffFieldFirstUserColumn{20000};
