// The payroll engine library.
