// The document templates that ship with the programs: the RTF files of the
// folder `Blanks` the personnel program fills (the labour contract, the
// additional agreement, the leave order, the order on leaving, the three
// notices under art. 62 of the Labour Code, the leave report and the notice
// of remaining leave), those the payroll program fills (the certificates,
// the income and tax notices, declaration 6 and the protocol of the carrier
// who hands over the declaration file), the letters that go with the agency
// files and the notice of an employment record, and "Main.rtf", the start of
// a template the user adds.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The file names of the shipped templates.
std::vector<std::string_view> ShippedTemplateNames();
// The RTF of a shipped template (Windows-1251 text escaped as \'hh); empty for
// any other name.
std::string ShippedTemplate(std::string_view fileName);
// Writes every shipped template the program folder's `Blanks` lacks (the
// folder made when missing); a template already there, perhaps edited by the
// user, stays as it is.  The number written; -1 when one could not be
// written.
int WriteShippedTemplates(const std::filesystem::path& programFolder);
