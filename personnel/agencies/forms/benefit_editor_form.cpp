/*
 * Runs the modal dialog that edits one benefit document of an employee, laid out as appendix 9 or
 * appendix 10, with a grid of changed circumstances on a second page. EditDocument2016 opens the
 * form, whose constructor builds the controls, prepares the grid, loads the document and then
 * connects the handlers. While the form is open, the change handlers show, enable and refill the
 * controls that depend on a choice. On OK, BtnOkClick passes a working copy through reader methods
 * that report the first bad value and return false. The period has to be read before the month,
 * transfer and circumstance checks, which compare against it. The caller's document, circumstances
 * line and absence choice are written once all checks have passed.
 */
#include "personnel/agencies/forms/benefit_editor_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <span>

#include "payroll/engine/month_absences.h"
#include "personnel/agencies/forms/circumstances_grid.h"
#include "personnel/records/month_form.h"
#include "personnel/records/staff_services.h"
#include "shared/calendar/absences.h"
#include "shared/calendar/staff_calendars.h"
#include "shared/calendar/work_calendar.h"
#include "shared/records/bank_fields.h"
#include "shared/records/payments_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/text/line_text.h"
#include "shared/text/text_lines.h"
#include "shared/ui/combo_fillers.h"
#include "shared/ui/field_checks.h"
#include "shared/ui/grid_helpers.h"
#include "shared/ui/messages.h"
#include "shared/ui/pick_date.h"
#include "shared/ui/presenter.h"
#include "shared/ui/qt_text.h"
#include "shared/ui/string_grid.h"
#include "shared/values/dates.h"
#include "shared/values/texts.h"

namespace personnel {

namespace {

// The benefit types of appendix 10, in the order offered.
const ComboListEntry kPayTypes[] = {
    {0, "-"_cp.c_str()},
    {1, "БР за ост. до 410 дни (чл. 50, ал. 1 и ал. 5 КСО)"_cp.c_str()},
    {8, "дни по чл. 50а КСО"_cp.c_str()},
    {2, "раждане/осинов. - до 15 дни (чл. 50, ал. 6/чл. 53в, ал. 2 КСО)"_cp.c_str()},
    {3, "раждане - за ост. до 410 дни (чл. 50, ал. 7 КСО)"_cp.c_str()},
    {4, "осинов. на дете до 5 год. (чл. 53в, ал. 1 КСО)"_cp.c_str()},
    {5, "осинов. на дете до 5 г. - до 365 дни (чл. 53в, ал. 3 КСО)"_cp.c_str()},
    {9, "неизп. отп. при осинов. за ост. до 365 дни (чл. 53г КСО)"_cp.c_str()},
    {6, "отглеждане на дете до 2 год. (чл. 53 КСО)"_cp.c_str()},
    {7, "неизп. отп. за отгл. на дете до 2 год.(чл. 54 КСО)"_cp.c_str()},
    {10, "отгл. на дете до 8 год. (чл. 53ж КСО)"_cp.c_str()},
    {0, nullptr},
};

// Every leave article, in the order offered.
const ComboListEntry kArticles[] = {
    {0, "-"_cp.c_str()},
    {1, "чл. 163, ал. 1"_cp.c_str()},
    {13, "чл. 163, ал. 7"_cp.c_str()},
    {3, "чл. 163, ал. 8"_cp.c_str()},
    {14, "чл. 164б, ал. 8"_cp.c_str()},
    {4, "чл. 163, ал. 10, изр. 1"_cp.c_str()},
    {22, "чл. 163, ал. 10, изр. 2"_cp.c_str()},
    {23, "чл. 163, ал. 10, изр. 3"_cp.c_str()},
    {16, "чл. 163, ал. 12"_cp.c_str()},
    {5, "чл. 164, ал. 1"_cp.c_str()},
    {6, "чл. 164, ал. 3"_cp.c_str()},
    {7, "чл. 164а, ал. 1 и ал. 2"_cp.c_str()},
    {8, "чл. 164б, ал. 1"_cp.c_str()},
    {9, "чл. 164б, ал. 2, изр. 1"_cp.c_str()},
    {24, "чл. 164б, ал. 2, изр. 2"_cp.c_str()},
    {20, "чл. 164б, ал. 3"_cp.c_str()},
    {10, "чл. 164б, ал. 5, изр. 1"_cp.c_str()},
    {21, "чл. 164б, ал. 5, изр. 2"_cp.c_str()},
    {26, "чл. 164в, ал. 1"_cp.c_str()},
    {11, "чл. 167, ал. 1, изр. 1"_cp.c_str()},
    {25, "чл. 167, ал. 1, изр. 2"_cp.c_str()},
    {17, "чл. 167, ал. 2"_cp.c_str()},
    {18, "чл. 167, ал. 3"_cp.c_str()},
    {19, "чл. 167, ал. 4"_cp.c_str()},
    {12, "чл. 167, ал. 5"_cp.c_str()},
    {0, nullptr},
};

// What an article says.
const ComboListEntry kArticleDescriptions[] = {
    {1, "чл. 163, ал. 1 - отпуск поради бременност и раждане за остатъка до 410 календарни дни"_cp
            .c_str()},
    {2,
     "чл. 163, ал. 6 - отпуск при осиновяване на дете в размер на разликата от възрастта на детето в деня на предаването му за осиновяване за остатъка до 410 календарни дни"_cp
         .c_str()},
    {13,
     "чл. 163, ал. 7 - отпуск при настаняване на дете по реда на чл. 26 ЗЗД в размер на разликата от възрастта на детето в деня на настаняването му за остатъка до 410 календарни дни"_cp
         .c_str()},
    {3,
     "чл. 163, ал. 8 - отпуск при раждане на дете от датата на изписване на детето от лечебното заведение до 15 календарни дни"_cp
         .c_str()},
    {14,
     "чл. 163, ал. 9 - отпуск при осиновяване на дете до 5-годишна възраст от деня на предаване на детето за осиновяване до 15 календарни дни"_cp
         .c_str()},
    {4,
     "чл. 163, ал. 10 - отпуск при раждане и осиновяване на дете след навършване на 6-месечна възраст на детето за остатъка до 410 календарни дни"_cp
         .c_str()},
    {15,
     "чл. 163, ал. 11 - отпуск при осиновяване на дете от самотна осиновителка след навършване на 6-месечна възраст на детето за остатъка до 410 календарни дни"_cp
         .c_str()},
    {16,
     "чл. 163, ал. 12 - отпуск при настаняване на дете по реда на чл. 26 от ЗЗД след навършване на 6-месечна възраст на детето за остатъка до 410 календарни дни"_cp
         .c_str()},
    {5, "чл. 164, ал. 1 - отпуск за отглеждане на дете до навършване на 2-годишната му възраст"_cp
            .c_str()},
    {6,
     "чл. 164, ал. 3 - отпуск на бащата, бабата или дядото за отглеждане на дете до навършване на 2-годишната му възраст"_cp
         .c_str()},
    {7,
     "чл. 164а, ал.1 и ал. 2 - отпуск за отглеждане на дете до навършване на 2-годишната му възраст, настанено по реда на чл. 26 ЗЗД"_cp
         .c_str()},
    {8,
     "чл. 164б, ал. 1 - отпуск при пълно осиновяване на дете от 2- до 5-годишна възраст от деня на предаването на детето за осиновяване за остатъка до 365 календарни дни, но не по-късно от навършване на 5-годишната му възраст"_cp
         .c_str()},
    {9,
     "чл. 164б, ал. 2 - отпуск при пълно осиновяване на дете след изтичане на 6 месеца от деня на предаване на детето за осиновяване за остатъка до 365 календарни дни но не по-късно от навършване на 5-годишната му възраст "_cp
         .c_str()},
    {10,
     "чл. 164б, ал. 4 - отпуск на осиновител, който сам е осиновил дете от 2- до 5-годишна възраст при условията на пълно осиновяване от деня на предаването на детето за осиновяване за остатъка до 365 календарни дни, но не по-късно от навършване на 5-годишната му възраст"_cp
         .c_str()},
    {11,
     "чл. 167, ал. 1 - отпуск за раждане, при осиновяване на дете до 2-годишна възраст, при осиновяване на дете от 2- до 5-годишна възраст и за отглеждане на малко дете до 2-годишна възраст (на бащата, осиновителя на дете до 2-годишна възраст, осиновителя на дете от 2- до 5-годишна възраст, бабата или дядото), при смърт или тежко заболяване на майката на детето"_cp
         .c_str()},
    {17,
     "чл. 167, ал. 2 - отпуск при раждане и осиновяване на дете до 2-годишна възраст, при осиновяване на дете от 2- до 5-годишна възраст и за отглеждане на малко дете до 2-годишна възраст при тежко заболяване на майката/осиновителката"_cp
         .c_str()},
    {18,
     "чл. 167, ал. 3 - отпуск при раждане и за отглеждане на малко дете до 2-годишна възраст при смърт и тежко заболяване на майката"_cp
         .c_str()},
    {19,
     "чл. 167, ал. 4 - отпуск при осиновяване на дете до 2-годишна възраст, при осиновяване на дете от 2- до 5-годишна възраст и за отглеждане на малко дете до 2-годишна възраст при смърт и тежко заболяване на самотна осиновителка на дете до 5-годишна възраст"_cp
         .c_str()},
    {12,
     "чл. 167, ал. 5 - отпуск за раждане, при осиновяване до 2-годишна възраст и за отглеждане на малко дете до навършване на 2-годишната му възраст (на настойника или на бабата или дядото), при смърт на майката/осиновителката и на бащата/осиновителя на детето"_cp
         .c_str()},
    {0, nullptr},
};

// The articles offered for a benefit type.
std::vector<int> ArticlesOfType(int type) {
  // The ids are those of kArticles. CmbPayTypeChange only tests membership, so the order here has
  // no effect: type 3 lists 4, 16, 22, 23, but the combo shows 4, 22, 23, 16 as kArticles has
  // them. Types 0, 7, 8 and 9 reach the default, whose id 0 is the "-" entry. An id absent from
  // kArticles would silently not be offered.
  switch (type) {
    case 1:
      return {1, 11, 12, 13, 17, 18, 19, 25};
    case 2:
      return {3, 14};
    case 3:
      return {4, 16, 22, 23};
    case 4:
      return {8, 10, 11, 12, 17, 19, 25};
    case 5:
      return {9, 20, 21, 24};
    case 6:
      return {5, 6, 7, 11, 12, 17, 18, 19, 25};
    case 10:
      return {26};
    default:
      return {0};
  }
}

// Decides more than the look of the field: CmbPayTypeChange enables the discharge date from this,
// and ReadPril10Fields reads the date only while its field is enabled, so a type refused here is
// saved without one.
bool TypeTakesDischarge(int type) {
  return type == 2;
}

// Governs the adoption date and the court date together, in the same way. Type 2 is accepted by
// both predicates, so such a document can carry a discharge date as well as an adoption date;
// types 1, 3, 8 and 10 leave the adoption fields disabled.
bool TypeTakesAdoption(int type) {
  return type == 2 || type == 4 || type == 5 || type == 6 || type == 7 || type == 9;
}

// Zero means "not filled in" for the counts shown with this, so it gives an empty field instead of
// "0"; 12 gives "12".
std::string NumberText(unsigned n) {
  return n != 0 ? std::to_string(n) : std::string();
}

// Callers use the sign alone: negative when a is the earlier day, zero for the same day, positive
// when a is later. So 31.7.2022 against 1.8.2022 is negative, although 31 is the larger day
// number.
int CompareBenefitDates(const BenefitDate& a, const BenefitDate& b) {
  return CompareDates(a.day, a.month, a.year, b.day, b.month, b.year);
}

CalendarDate ToCalendar(const BenefitDate& d) {
  return {d.day, d.month, d.year};
}

// BtnOkClick quotes the text the labels currently show when a month field is refused, so a caption
// chosen from these also ends up in the error messages.
const std::string_view kMonth6Caption9 = "Към деня на настъпване на ВН/трудоустрояването"_cp;
const std::string_view kMonthCaption10 = "Към деня, от който е разрешен отпускът"_cp;
const std::string_view kMonth12Caption9 = "Към деня на настъпването на бременността и раждането"_cp;

QLabel* Label(QWidget* parent, std::string_view name, std::string_view caption) {
  return MakeControl<QLabel>(parent, name, caption);
}

QLineEdit* DateEdit(QWidget* parent, std::string_view name) {
  auto* edit = MakeControl<QLineEdit>(parent, name);
  // The length 31 doubles as the mark of a date field: the constructor finds the edits to
  // normalise by this very value. Changing it here alone would switch that off, and another field
  // given the same limit would be treated as a date.
  edit->setMaxLength(31);
  edit->setMinimumWidth(90);
  return edit;
}

// Disabling a field leaves its text in place. Code that saves such a field therefore has to test
// isEnabled() or the controlling choice, and must not take the text at face value.
void EnableAll(const std::vector<QWidget*>& group, bool enabled) {
  for (QWidget* w : group) w->setEnabled(enabled);
}

void ShowAll(const std::vector<QWidget*>& group, bool shown) {
  for (QWidget* w : group) w->setVisible(shown);
}

// The cents of an amount text ("85", "85.5", "85.50"); false for a sign or
// more than two decimals.
bool AmountCents(std::string_view text, std::uint32_t& cents) {
  // Set first, so that a refused text leaves 0 behind and not a partly computed amount.
  cents = 0;
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // Seven whole digits keep the result inside 32 bits: 9999999.99 becomes 999999999, while an
  // eighth digit could pass the limit of 4294967295. A text such as ".5" is refused for its empty
  // whole part, and "85." is accepted as 85.00.
  if (whole.empty() || whole.size() > 7 || fraction.size() > 2) return false;
  std::uint32_t value = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + std::uint32_t(c - '0');
  }
  std::uint32_t part = 0;
  // Missing decimals count as zeros, so two digits are read in any case. For "85.5" the first pass
  // gives 5 and the second 5 * 10 + 0 = 50, which makes 8550 cents; without the padding it would
  // come out as 85.05.
  for (std::size_t i = 0; i < 2; ++i) {
    const char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return false;
    part = part * 10 + std::uint32_t(c - '0');
  }
  cents = value * 100 + part;
  return true;
}

}  // namespace

// Both ends of a period belong to it, so two periods collide when the absence ends on or after
// from and starts on or before to. An absence of 1 to 10 March blocks a period starting on 10
// March, but not one starting on 11 March. With no absences the period is free.
bool IsAbsencePeriodFree(std::uint32_t employee, const BenefitDate& from, const BenefitDate& to) {
  for (const AbsenceItem& item : LoadEmployeeAbsenceList(employee)) {
    const CalendarDate first = item.First(), last = item.Last();
    if (CompareDates(last.day, last.month, last.year, from.day, from.month, from.year) >= 0 &&
        CompareDates(first.day, first.month, first.year, to.day, to.month, to.year) <= 0)
      return false;
  }
  return true;
}

// The document, the circumstances and the absence are held by reference, so the caller's objects
// must outlive the form. The children are loaded once here, and LoadDocument later turns them into
// the check list.
TFEditDocument2016::TFEditDocument2016(QWidget* owner, std::uint32_t employee,
                                       BenefitDocument& document, std::string& circumstances,
                                       AbsenceChoice& absence)
    : FormBase(owner, "FEditDocument2016", " Документ"_cp),
      employee_(employee),
      document_(document),
      circumstances_(circumstances),
      absence_(absence),
      children_(LoadEmployeeChildren(employee)) {
  PageControl = MakeControl<QTabWidget>(this, "PageControl");
  QWidget* page1 = AddTabSheet(PageControl, "TabSheet1", "Удостоверение"_cp);
  QWidget* page2 = AddTabSheet(PageControl, "TabSheet2", "Променени обстоятелства"_cp);

  // ---- the first page --------------------------------------------------------
  auto* top = new QGridLayout;
  CmbDocumentType = MakeControl<QComboBox>(page1, "CmbDocumentType");
  CmbOperation = MakeControl<QComboBox>(page1, "CmbOperation");
  // The entries carry no object value, so their position is the meaning: LoadDocument derives the
  // index from the stored operation, and BtnOkClick maps index 1 to a correction, 2 to a
  // withdrawal and anything else to a submission. Reordering them would change what is saved.
  for (std::string_view op :
       {"Представяне"_cp.view(), "Корекция"_cp.view(), "Заличаване"_cp.view()})
    AddItem(CmbOperation, op, 0);
  ChkToSend = MakeControl<QCheckBox>(page1, "ChkToSend", " Запис във файл"_cp);
  ChkCircumstancesOnly =
      MakeControl<QCheckBox>(page1, "ChkCircumstancesOnly", " Само променени обстоятелства"_cp);
  // This label and LblInsureType are not kept as members; LoadDocument finds them again by name,
  // so the names here and there have to agree.
  auto* LblEmployeeName = Label(page1, "LblEmployeeName", "");
  QFont bold = LblEmployeeName->font();
  bold.setBold(true);
  LblEmployeeName->setFont(bold);
  auto* LblInsureType = Label(page1, "LblInsureType", "");
  top->addWidget(LblEmployeeName, 0, 0, 1, 4);
  top->addWidget(LblInsureType, 0, 4, 1, 2);
  top->addWidget(Label(page1, "LblDocumentType", "Документ"_cp), 1, 0);
  top->addWidget(CmbDocumentType, 1, 1);
  top->addWidget(Label(page1, "LblOperation", "Операция"_cp), 1, 2);
  top->addWidget(CmbOperation, 1, 3);
  top->addWidget(ChkToSend, 1, 4);
  top->addWidget(ChkCircumstancesOnly, 1, 5);

  // Appendix 9.
  Panel9 = MakeControl<QWidget>(page1, "Panel9");
  auto* p9 = new QGridLayout(Panel9);
  p9->setContentsMargins(0, 0, 0, 0);
  EditNumber = MakeControl<QLineEdit>(Panel9, "EditNumber");
  EditNumber->setMaxLength(12);
  EditDocDate = DateEdit(Panel9, "EditDocDate");
  EditFromDate = DateEdit(Panel9, "EditFromDate");
  EditToDate = DateEdit(Panel9, "EditToDate");
  EditDays = MakeControl<QLineEdit>(Panel9, "EditDays");
  auto* BtnDays = MakeControl<QPushButton>(Panel9, "BtnDays", "изчисли"_cp);
  EditNumberIn = MakeControl<QLineEdit>(Panel9, "EditNumberIn");
  EditNumberIn->setMaxLength(15);
  EditDateIn = DateEdit(Panel9, "EditDateIn");
  // The date fields of the panels, each with its "..." button.
  std::vector<std::pair<QPushButton*, QLineEdit*>> pickers;
  // Puts a "..." button to the right of the edit, in the same parent, and records the pair. The
  // click handlers are connected from that list at the end of the constructor, so a date field
  // added through this helper gets its picker without further code.
  const auto withPicker = [&pickers](QLineEdit* edit, std::string_view name) {
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    auto* button = MakeControl<QPushButton>(edit->parentWidget(), name, "...");
    row->addWidget(edit, 1);
    row->addWidget(button);
    pickers.emplace_back(button, edit);
    return row;
  };
  p9->addWidget(Label(Panel9, "LblNumber", "Номер"_cp), 0, 0);
  p9->addWidget(EditNumber, 0, 1);
  p9->addWidget(Label(Panel9, "LblDocDate", "Издаден на"_cp), 0, 2);
  p9->addLayout(withPicker(EditDocDate, "BtnDocDate"), 0, 3);
  p9->addWidget(Label(Panel9, "LblFromDate", "В отпуск от"_cp), 1, 0);
  p9->addLayout(withPicker(EditFromDate, "BtnFromDate"), 1, 1);
  p9->addWidget(Label(Panel9, "LblToDate", "до (вкл.)"_cp), 1, 2);
  p9->addLayout(withPicker(EditToDate, "BtnToDate"), 1, 3);
  p9->addWidget(Label(Panel9, "LblDays", "Работни дни"_cp), 1, 4);
  p9->addWidget(EditDays, 1, 5);
  p9->addWidget(BtnDays, 1, 6);
  p9->addWidget(Label(Panel9, "LblNumberIn", "Входящ номер"_cp), 2, 0);
  p9->addWidget(EditNumberIn, 2, 1);
  p9->addWidget(Label(Panel9, "LblDateIn", "Дата"_cp), 2, 2);
  p9->addLayout(withPicker(EditDateIn, "BtnDateIn"), 2, 3);

  // Appendix 10.
  Panel10 = MakeControl<QWidget>(page1, "Panel10");
  auto* p10 = new QGridLayout(Panel10);
  p10->setContentsMargins(0, 0, 0, 0);
  CmbPayType = MakeControl<QComboBox>(Panel10, "CmbPayType");
  EditPayFromDate10 = DateEdit(Panel10, "EditPayFromDate10");
  EditNewDate1 = DateEdit(Panel10, "EditNewDate1");
  EditNewDate2 = DateEdit(Panel10, "EditNewDate2");
  EditCourtDate = DateEdit(Panel10, "EditCourtDate");
  CmbArticle = MakeControl<QComboBox>(Panel10, "CmbArticle");
  LblArticle = Label(Panel10, "LblArticle", "");
  LblArticle->setWordWrap(true);
  EditOrderNumber10 = MakeControl<QLineEdit>(Panel10, "EditOrderNumber10");
  EditOrderNumber10->setMaxLength(15);
  EditOrderDate10 = DateEdit(Panel10, "EditOrderDate10");
  EditFromDate10 = DateEdit(Panel10, "EditFromDate10");
  EditToDate10 = DateEdit(Panel10, "EditToDate10");
  EditNewNumber10 = MakeControl<QLineEdit>(Panel10, "EditNewNumber10");
  EditNewNumber10->setMaxLength(15);
  EditNewDate10 = DateEdit(Panel10, "EditNewDate10");
  // The labels and buttons of these three dates are created separately because they go into the
  // enable groups below, so that a date which does not apply is disabled together with its caption
  // and picker.
  auto* LblNewDate1 = Label(Panel10, "LblNewDate1", "Изписано на"_cp);
  auto* BtnNewDate1 = MakeControl<QPushButton>(Panel10, "BtnNewDate1", "...");
  auto* LblNewDate2 = Label(Panel10, "LblNewDate2", "Осиновено на"_cp);
  auto* BtnNewDate2 = MakeControl<QPushButton>(Panel10, "BtnNewDate2", "...");
  auto* LblCourtDate = Label(Panel10, "LblCourtDate", "Дата на съдеб- ното решение"_cp);
  auto* BtnCourtDate = MakeControl<QPushButton>(Panel10, "BtnCourtDate", "...");
  dischargeGroup_ = {LblNewDate1, EditNewDate1, BtnNewDate1};
  adoptionGroup_ = {LblNewDate2,  EditNewDate2,  BtnNewDate2,
                    LblCourtDate, EditCourtDate, BtnCourtDate};
  p10->addWidget(Label(Panel10, "LblPayType", "Обезщетение за"_cp), 0, 0);
  p10->addWidget(CmbPayType, 0, 1, 1, 3);
  p10->addWidget(Label(Panel10, "LblPayFromDate10", "считано от"_cp), 0, 4);
  p10->addLayout(withPicker(EditPayFromDate10, "BtnPayFromDate10"), 0, 5);
  p10->addWidget(LblNewDate1, 1, 0);
  p10->addWidget(EditNewDate1, 1, 1);
  p10->addWidget(BtnNewDate1, 1, 2);
  p10->addWidget(LblNewDate2, 1, 3);
  p10->addWidget(EditNewDate2, 1, 4);
  p10->addWidget(BtnNewDate2, 1, 5);
  p10->addWidget(LblCourtDate, 1, 6);
  p10->addWidget(EditCourtDate, 1, 7);
  p10->addWidget(BtnCourtDate, 1, 8);
  p10->addWidget(Label(Panel10, "LblArticle1", "На лицето е разрешен отпуск по"_cp), 2, 0);
  p10->addWidget(CmbArticle, 2, 1, 1, 3);
  p10->addWidget(Label(Panel10, "LblArticle2", "от КТ"_cp), 2, 4);
  p10->addWidget(LblArticle, 3, 0, 1, 9);
  p10->addWidget(Label(Panel10, "LblOrderNumber10", "със заповед  номер"_cp), 4, 0);
  p10->addWidget(EditOrderNumber10, 4, 1);
  p10->addWidget(Label(Panel10, "LblOrderDate10", "от дата"_cp), 4, 2);
  p10->addLayout(withPicker(EditOrderDate10, "BtnOrderDate10"), 4, 3);
  p10->addWidget(Label(Panel10, "LblFromDate10", "за периода от"_cp), 4, 4);
  p10->addLayout(withPicker(EditFromDate10, "BtnFromDate10"), 4, 5);
  p10->addWidget(Label(Panel10, "LblToDate10", "до"_cp), 4, 6);
  p10->addLayout(withPicker(EditToDate10, "BtnToDate10"), 4, 7);
  p10->addWidget(Label(Panel10, "LblNewNumber10", "Декларация  номер"_cp), 5, 0);
  p10->addWidget(EditNewNumber10, 5, 1);
  p10->addWidget(Label(Panel10, "LblNewDate10", "Дата"_cp), 5, 2);
  p10->addLayout(withPicker(EditNewDate10, "BtnNewDate10"), 5, 3);

  // The facts of both appendices.
  auto* facts = new QGridLayout;
  LblChildren = Label(page1, "LblChildren", "");
  LblChildren->setWordWrap(true);
  ChkListChildren = MakeControl<QListWidget>(page1, "ChkListChildren");
  ChkListChildren->setMaximumHeight(70);
  // Index 0 means insured: LoadDocument selects it when kBenefitInsuredForRisk is set, and
  // BtnOkClick sets the flag when it is selected.
  CmbInsuse = MakeControl<QComboBox>(page1, "CmbInsuse");
  AddItem(CmbInsuse, "е осигурено"_cp, 0);
  AddItem(CmbInsuse, "не е осигурено"_cp, 1);
  LblMonth6 = Label(page1, "LblMonth6", kMonth6Caption9);
  CmbMonth6 = MakeControl<QComboBox>(page1, "CmbMonth6");
  // The object values 0, 1 and 2 are what is stored as the state. State 2, the missing months, is
  // the one that opens the date beside it. CmbMonth6Change tests the index, so index and object
  // value have to stay equal here.
  AddItem(CmbMonth6, "-", 0);
  AddItem(CmbMonth6, "лицето има 6 месеца осигурителен стаж"_cp, 1);
  AddItem(CmbMonth6, "лицето няма 6 месеца осигурителен стаж"_cp, 2);
  auto* LblDate6 = Label(page1, "LblDate6", "но го придобива на дата"_cp);
  EditDate6 = DateEdit(page1, "EditDate6");
  auto* BtnDate6 = MakeControl<QPushButton>(page1, "BtnDate6", "...");
  Lbl12 = Label(page1, "Lbl12", kMonth12Caption9);
  CmbMonth12 = MakeControl<QComboBox>(page1, "CmbMonth12");
  AddItem(CmbMonth12, "-", 0);
  AddItem(CmbMonth12, "лицето има 12 месеца осигурителен стаж"_cp, 1);
  AddItem(CmbMonth12, "лицето няма 12 месеца осигурителен стаж"_cp, 2);
  auto* LblDate12 = Label(page1, "LblDate12", "но го придобива на дата"_cp);
  EditDate12 = DateEdit(page1, "EditDate12");
  auto* BtnDate12 = MakeControl<QPushButton>(page1, "BtnDate12", "...");
  // The first group is for showing and hiding the whole line, the second for enabling just the
  // date part, which is why the date controls are in both. The twelve-month line has no first kind
  // of group, as it stays visible in both appendices.
  month6Group_ = {LblMonth6, CmbMonth6, LblDate6, EditDate6, BtnDate6};
  date6Group_ = {LblDate6, EditDate6, BtnDate6};
  date12Group_ = {LblDate12, EditDate12, BtnDate12};
  EditContractCount = MakeControl<QLineEdit>(page1, "EditContractCount");
  EditNumber1 = MakeControl<QLineEdit>(page1, "EditNumber1");
  facts->addWidget(LblChildren, 0, 0, 1, 2);
  facts->addWidget(ChkListChildren, 0, 2, 1, 4);
  facts->addWidget(Label(page1, "LblInsuse", "Лицето"_cp), 1, 0);
  facts->addWidget(CmbInsuse, 1, 1);
  facts->addWidget(LblMonth6, 2, 0, 1, 2);
  facts->addWidget(CmbMonth6, 2, 2);
  facts->addWidget(LblDate6, 2, 3);
  facts->addWidget(EditDate6, 2, 4);
  facts->addWidget(BtnDate6, 2, 5);
  facts->addWidget(Lbl12, 3, 0, 1, 2);
  facts->addWidget(CmbMonth12, 3, 2);
  facts->addWidget(LblDate12, 3, 3);
  facts->addWidget(EditDate12, 3, 4);
  facts->addWidget(BtnDate12, 3, 5);
  facts->addWidget(Label(page1, "LblContractCount", "Брой трудови договори с този работодател"_cp),
                   4, 0, 1, 2);
  facts->addWidget(EditContractCount, 4, 2);
  facts->addWidget(Label(page1, "LblNumber1", "Пореден номер на удостоверение"_cp), 4, 3);
  facts->addWidget(EditNumber1, 4, 4);

  // The transfer to other work.
  ChkInvalid = MakeControl<QCheckBox>(page1, "ChkInvalid", "Лицето е трудоустроено"_cp);
  EditInvalidDate = DateEdit(page1, "EditInvalidDate");
  EditInvalidToDate = DateEdit(page1, "EditInvalidToDate");
  EditOrderNumber = MakeControl<QLineEdit>(page1, "EditOrderNumber");
  EditOrderNumber->setMaxLength(12);
  EditOrderDate = DateEdit(page1, "EditOrderDate");
  CmbIncomeType = MakeControl<QComboBox>(page1, "CmbIncomeType");
  // The index is the meaning again: 1 stands for the hourly amount and is saved as
  // kBenefitHourlyIncome, 0 for the daily amount.
  AddItem(CmbIncomeType, "Среднодневно БТВ"_cp, 0);
  AddItem(CmbIncomeType, "Средночасово БТВ"_cp, 1);
  EditIncomeSum = MakeControl<QLineEdit>(page1, "EditIncomeSum");
  auto* LblInvalidDate = Label(page1, "LblInvalidDate", "От дата"_cp);
  auto* BtnInvalidDate = MakeControl<QPushButton>(page1, "BtnInvalidDate", "...");
  auto* LblInvalidToDate = Label(page1, "LblInvalidToDate", "До дата"_cp);
  auto* BtnInvalidToDate = MakeControl<QPushButton>(page1, "BtnInvalidToDate", "...");
  auto* LblOrderNumber = Label(page1, "LblOrderNumber", "Заповед номер"_cp);
  auto* LblOrderDate = Label(page1, "LblOrderDate", "Дата на заповедта"_cp);
  auto* BtnOrderDate = MakeControl<QPushButton>(page1, "BtnOrderDate", "...");
  // What ChkInvalid switches on and off. The check box itself must stay outside the group, or
  // unticking it would disable it and it could not be ticked again.
  transferGroup_ = {LblInvalidDate,    EditInvalidDate,  BtnInvalidDate, LblInvalidToDate,
                    EditInvalidToDate, BtnInvalidToDate, LblOrderNumber, EditOrderNumber,
                    LblOrderDate,      EditOrderDate,    BtnOrderDate,   CmbIncomeType,
                    EditIncomeSum};
  auto* transfer = new QGridLayout;
  transfer->addWidget(ChkInvalid, 0, 0, 1, 2);
  transfer->addWidget(LblInvalidDate, 1, 0);
  transfer->addWidget(EditInvalidDate, 1, 1);
  transfer->addWidget(BtnInvalidDate, 1, 2);
  transfer->addWidget(LblInvalidToDate, 1, 3);
  transfer->addWidget(EditInvalidToDate, 1, 4);
  transfer->addWidget(BtnInvalidToDate, 1, 5);
  transfer->addWidget(LblOrderNumber, 2, 0);
  transfer->addWidget(EditOrderNumber, 2, 1);
  transfer->addWidget(LblOrderDate, 2, 3);
  transfer->addWidget(EditOrderDate, 2, 4);
  transfer->addWidget(BtnOrderDate, 2, 5);
  transfer->addWidget(CmbIncomeType, 3, 0);
  transfer->addWidget(EditIncomeSum, 3, 1);

  // The account and the absence.
  CmbIBAN = MakeControl<QComboBox>(page1, "CmbIBAN");
  // The index is saved as accountState. With index 2, a changed account, BtnOkClick also demands
  // the number and date of the declaration on the second page, even when no circumstance is
  // ticked.
  AddItem(CmbIBAN, "Няма промяна"_cp, 0);
  AddItem(CmbIBAN, "Деклариране на сметка"_cp, 1);
  AddItem(CmbIBAN, "Сметката е променена"_cp, 2);
  LblIBAN = Label(page1, "LblIBAN", "");
  LblBIC = Label(page1, "LblBIC", "");
  LblBank = Label(page1, "LblBank", "");
  ChkAddAbsence =
      MakeControl<QCheckBox>(page1, "ChkAddAbsence", "Добавяне (удължаване) на отсъствие"_cp);
  auto* LblAbsence = Label(page1, "LblAbsence", "От вида"_cp);
  CmbAbsence = MakeControl<QComboBox>(page1, "CmbAbsence");
  ChkEmployerPays =
      MakeControl<QCheckBox>(page1, "ChkEmployerPays", "Болничният лист е продължение"_cp);
  absenceGroup_ = {LblAbsence, CmbAbsence, ChkEmployerPays};
  auto* account = new QGridLayout;
  account->addWidget(Label(page1, "LblAccount", "Платежна сметка"_cp), 0, 0);
  account->addWidget(CmbIBAN, 0, 1);
  account->addWidget(LblIBAN, 0, 2);
  account->addWidget(LblBIC, 0, 3);
  account->addWidget(LblBank, 0, 4);
  account->addWidget(ChkAddAbsence, 1, 0);
  account->addWidget(LblAbsence, 1, 1);
  account->addWidget(CmbAbsence, 1, 2);
  account->addWidget(ChkEmployerPays, 1, 3, 1, 2);

  auto* first = new QVBoxLayout(page1);
  first->addLayout(top);
  first->addWidget(Panel9);
  first->addWidget(Panel10);
  first->addLayout(facts);
  first->addLayout(transfer);
  first->addLayout(account);
  first->addStretch(1);

  // ---- the second page -------------------------------------------------------
  Grid = MakeControl<StringGrid>(page2, "Grid");
  // A child of the viewport and not of the page, so that BtnCalendarClick can place it with the
  // rectangle of a grid cell without converting coordinates.
  EditCalendarDate = DateEdit(Grid->viewport(), "EditCalendarDate");
  EditCalendarDate->hide();
  auto* BtnCalendar = MakeControl<QPushButton>(page2, "BtnCalendar", "Календар"_cp);
  EditNumber2 = MakeControl<QLineEdit>(page2, "EditNumber2");
  EditNumber2->setMaxLength(15);
  EditDate2 = DateEdit(page2, "EditDate2");
  auto* BtnDate2 = MakeControl<QPushButton>(page2, "BtnDate2", "...");
  auto* second = new QVBoxLayout(page2);
  second->addWidget(Grid, 1);
  auto* below = new QGridLayout;
  below->addWidget(BtnCalendar, 0, 0);
  below->addWidget(Label(page2, "Label1", "Входящ номер и дата на представяне на осигурителя"_cp),
                   0, 1, 1, 4);
  below->addWidget(
      Label(page2, "Label2", "на декларация с данни за промяна на обстоятелствата,"_cp), 1, 1, 1,
      4);
  below->addWidget(Label(page2, "Label3", "свързани с изплащане на паричното обезщетение"_cp), 2, 1,
                   1, 4);
  below->addWidget(Label(page2, "LblNumber2", "Номер"_cp), 3, 1);
  below->addWidget(EditNumber2, 3, 2);
  below->addWidget(Label(page2, "LblDate2", "Дата"_cp), 3, 3);
  below->addWidget(EditDate2, 3, 4);
  below->addWidget(BtnDate2, 3, 5);
  second->addLayout(below);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  layout->addLayout(buttons);
  QPushButton* ok = AddOkCancelButtons(*this, buttons, "BtnOk");
  resize(980, 720);

  // The grid must have its columns before LoadDocument, whose last step fills the rows. Both run
  // before the connections below, so setting the controls does not start handlers while the form
  // is half loaded; LoadDocument calls the handlers it needs itself.
  SetupCircumstancesGrid();
  LoadDocument();

  // ---- handlers --------------------------------------------------------------
  connect(ok, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(CmbDocumentType, &QComboBox::currentIndexChanged, this,
          [this] { CmbDocumentTypeChange(); });
  connect(CmbInsuse, &QComboBox::currentIndexChanged, this, [this] { CmbDocumentTypeChange(); });
  connect(CmbPayType, &QComboBox::currentIndexChanged, this, [this] { CmbPayTypeChange(); });
  connect(CmbArticle, &QComboBox::currentIndexChanged, this, [this] { CmbArticleChange(); });
  connect(CmbIBAN, &QComboBox::currentIndexChanged, this, [this] { CmbIBANChange(); });
  connect(CmbMonth6, &QComboBox::currentIndexChanged, this, [this] { CmbMonth6Change(); });
  connect(CmbMonth12, &QComboBox::currentIndexChanged, this, [this] { CmbMonth12Change(); });
  // The signal is clicked, which Qt does not emit for setChecked(). Code that ticks or unticks one
  // of these boxes therefore has to call CheckBoxClick itself, as CmbDocumentTypeChange and
  // LoadDocument do.
  for (QCheckBox* box :
       {ChkToSend, ChkCircumstancesOnly, ChkInvalid, ChkAddAbsence, ChkEmployerPays})
    connect(box, &QCheckBox::clicked, this, [this, box] { CheckBoxClick(box); });
  connect(BtnDays, &QPushButton::clicked, this, [this] { BtnDaysClick(); });
  connect(BtnCalendar, &QPushButton::clicked, this, [this] { BtnCalendarClick(); });
  // Each "..." opens the date picker for the date left of it.
  pickers.insert(pickers.end(), {{BtnNewDate1, EditNewDate1},
                                 {BtnNewDate2, EditNewDate2},
                                 {BtnCourtDate, EditCourtDate},
                                 {BtnDate6, EditDate6},
                                 {BtnDate12, EditDate12},
                                 {BtnInvalidDate, EditInvalidDate},
                                 {BtnInvalidToDate, EditInvalidToDate},
                                 {BtnOrderDate, EditOrderDate},
                                 {BtnDate2, EditDate2}});
  for (auto [button, edit] : pickers) {
    button->setMaximumWidth(28);
    connect(button, &QPushButton::clicked, this,
            [this, edit] { (void)PickDateForControl(this, edit); });
  }
  // A date typed short is shown in full when the field is left.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    // Picks the date fields by the length DateEdit gives them. The floating editor of the grid is
    // left out, because its text goes to a cell through BtnCalendarClick.
    if (edit->maxLength() != 31 || edit == EditCalendarDate) continue;
    connect(edit, &QLineEdit::editingFinished, this, [edit] {
      // A text that does not validate is left as typed, with no message at this point; the readers
      // refuse it when OK is pressed.
      std::string text = CopyTrimmedText(ControlText(edit), 31);
      if (!text.empty() && ValidateByType(text, ValueType::DATE)) SetControlText(edit, text);
    });
  }
  // Two filters are needed because mouse presses arrive at the viewport while keys arrive at the
  // grid itself; eventFilter tells them apart by the watched object.
  Grid->viewport()->installEventFilter(this);
  Grid->installEventFilter(this);
}

// The object value of the selected entry, compared throughout with kAppendix9 and kAppendix10. The
// values given to the entries in LoadDocument have to match those constants.
std::uint16_t TFEditDocument2016::Appendix() const {
  return std::uint16_t(ComboSelectedObject(CmbDocumentType));
}

// The id from kPayTypes and not the position in the combo: the list is offered in the order 0, 1,
// 8, 2, 3 and so on, so the index would be a different number.
int TFEditDocument2016::PayType() const {
  return int(ComboSelectedObject(CmbPayType));
}

// Fills the controls from the document without changing it. No handler is connected yet, so the
// dependent state is brought up by direct calls, in an order that matters: the benefit type before
// the article, the circumstances before the appendix.
void TFEditDocument2016::LoadDocument() {
  const BenefitDocument& d = document_;
  // Operations are numbered from 1 and the combo from 0, so a stored 2 selects index 1. The clamp
  // sends 0, as in a document without an operation, to the first entry, and anything above 3 to
  // the last.
  CmbOperation->setCurrentIndex(std::clamp(int(d.operation) - 1, 0, 2));
  // The benefit absence kinds.
  for (int i = 0, count = TableRecordCount(kTablePaymentKinds); i < count; ++i) {
    if (TableIsDeletedAt(kTablePaymentKinds, i)) continue;
    const std::uint32_t id = TableRecordIdAt(kTablePaymentKinds, i);
    const auto field = [id](FieldTag tag) {
      return TableGetFieldText(kTablePaymentKinds, id, tag);
    };
    // An absence kind is offered when its class is 2, its leave-balance field is filled and its
    // method is a benefit type. An empty number field reads as 0 through atoi, so a kind without a
    // class is skipped.
    if (std::atoi(field(kKindFieldClass).c_str()) != 2 ||
        field(kKindFieldInLeaveBalances).empty() ||
        !IsBenefitAbsenceType(std::atoi(field(kKindFieldMethod).c_str())))
      continue;
    AddItem(CmbAbsence, field(kKindFieldShortName), id);
  }
  CmbAbsence->setCurrentIndex(CmbAbsence->count() > 0 ? 0 : -1);

  {
    const QSignalBlocker block(CmbDocumentType);
    // A stored document offers just its own appendix, so the appendix cannot be changed later;
    // number 0 marks a new one and offers both. Index 0 is then appendix 9 for a new document and
    // the stored appendix otherwise.
    if (d.number == 0 || d.appendix == kAppendix9) AddItem(CmbDocumentType, "Приложение 9"_cp, 1);
    if (d.number == 0 || d.appendix == kAppendix10) AddItem(CmbDocumentType, "Приложение 10"_cp, 2);
    CmbDocumentType->setCurrentIndex(0);
  }
  ChkToSend->setChecked((d.flags & kBenefitWriteToFile) != 0);
  ChkCircumstancesOnly->setChecked((d.flags & kBenefitOnlyCircumstances) != 0);
  ChkInvalid->setChecked((d.flags & kBenefitTransferred) != 0);
  {
    const QSignalBlocker block(CmbPayType);
    FillComboFromList(CmbPayType, kPayTypes, d.benefitType);
  }
  // Rebuilds the article list for the loaded type. It has to come before the search below, which
  // would otherwise look for the stored article in an empty combo.
  CmbPayTypeChange();
  // An article that the type does not offer gives a negative index, and the selection
  // CmbPayTypeChange made then stays.
  const int article = FindItemObject(CmbArticle, d.leaveArticle);
  if (article >= 0) CmbArticle->setCurrentIndex(article);
  CmbArticleChange();

  // Both panels are filled from the same record fields, because the appendices share them:
  // issueDate is "Издаден на" in one and "считано от" in the other, and registerNumber and
  // registerDate are the incoming number or the order. A field moved in one panel must be checked
  // against the other, here and in both readers.
  SetControlText(EditNumber, d.sheetNumber);
  SetControlText(EditDocDate, FormatBenefitDate(d.issueDate));
  SetControlText(EditFromDate, FormatBenefitDate(d.fromDate));
  SetControlText(EditToDate, FormatBenefitDate(d.toDate));
  SetControlText(EditDays, NumberText(d.workingDays));
  SetControlText(EditNumberIn, d.registerNumber);
  SetControlText(EditDateIn, FormatBenefitDate(d.registerDate));
  SetControlText(EditPayFromDate10, FormatBenefitDate(d.issueDate));
  SetControlText(EditNewDate1, FormatBenefitDate(d.dischargeDate));
  SetControlText(EditNewDate2, FormatBenefitDate(d.adoptionDate));
  SetControlText(EditCourtDate, FormatBenefitDate(d.courtDate));
  SetControlText(EditOrderNumber10, d.registerNumber);
  SetControlText(EditOrderDate10, FormatBenefitDate(d.registerDate));
  SetControlText(EditFromDate10, FormatBenefitDate(d.fromDate));
  SetControlText(EditToDate10, FormatBenefitDate(d.toDate));
  SetControlText(EditNewNumber10, d.declarationNumber);
  SetControlText(EditNewDate10, FormatBenefitDate(d.declarationDate));
  CmbInsuse->setCurrentIndex((d.flags & kBenefitInsuredForRisk) != 0 ? 0 : 1);
  // A stored state that is not among the entries falls back to index 0, the "-" entry, instead of
  // leaving the combo without a selection.
  CmbMonth6->setCurrentIndex(std::max(0, FindItemObject(CmbMonth6, d.sixMonthState)));
  SetControlText(EditDate6, FormatBenefitDate(d.sixMonthDate));
  CmbMonth12->setCurrentIndex(std::max(0, FindItemObject(CmbMonth12, d.twelveMonthState)));
  SetControlText(EditDate12, FormatBenefitDate(d.twelveMonthDate));
  SetControlText(EditContractCount, NumberText(d.contractCount));
  SetControlText(EditNumber1, NumberText(d.certificateNumber));
  // Without the flag the transfer fields are left blank, and an amount of 0 is not shown as
  // "0.00".
  if ((d.flags & kBenefitTransferred) != 0) {
    SetControlText(EditInvalidDate, FormatBenefitDate(d.transferFrom));
    SetControlText(EditInvalidToDate, FormatBenefitDate(d.transferTo));
    SetControlText(EditOrderNumber, d.transferOrderNumber);
    SetControlText(EditOrderDate, FormatBenefitDate(d.transferOrderDate));
    CmbIncomeType->setCurrentIndex((d.flags & kBenefitHourlyIncome) != 0 ? 1 : 0);
    char base[32];
    // The reverse of AmountCents: 8550 is shown as "85.50" and 8505 as "85.05". Without the zero
    // padding the second would read "85.5" and be saved as 8550 on the next OK.
    std::snprintf(base, sizeof base, "%u.%02u", d.incomeBase / 100, d.incomeBase % 100);
    SetControlText(EditIncomeSum, base);
  } else {
    CmbIncomeType->setCurrentIndex(0);
  }
  // A stored state above 2 is shown as the last entry, so the index stays within the list.
  CmbIBAN->setCurrentIndex(std::min<int>(d.accountState, 2));
  SetControlText(EditNumber2, d.circumstancesNumber);
  SetControlText(EditDate2, FormatBenefitDate(d.circumstancesNumberDate));

  for (const ChildRecord& child : children_) {
    std::string text = child.firstName + " " + child.secondName + " " + child.lastName;
    if (child.twin == 1) text += " - близнак"_cp.view();
    // Child number n is bit n - 1 of the mask: child 3 has 1 << 2 = 4, and children 1 and 3
    // together give 5. The range test keeps the shift within 32 bits, as a larger shift would be
    // undefined; a number outside 1 to 32 gets 0.
    const std::uint32_t bit =
        child.number >= 1 && child.number <= 32 ? 1u << (child.number - 1) : 0;
    AddCheckItem(ChkListChildren, text, bit, (d.children & bit) != 0);
  }

  // An employee id that is not in the staff table leaves the name, insured kind and account labels
  // empty instead of reading fields of a missing record.
  if (TableIndexOfId(kTableStaff, employee_) >= 0) {
    SetControlText(Control<QLabel>("LblEmployeeName"), FormatPersonName(1, employee_, nullptr, 0));
    const auto kind = TableGetFieldInt(kTableStaff, employee_, kStaffFieldInsuredKind, 4);
    char insured[64];
    // Two digits with a leading zero, so kind 1 reads "01"; kind 0 is shown as no number at all.
    std::snprintf(insured, sizeof insured, "%02u", unsigned(kind));
    SetControlText(Control<QLabel>("LblInsureType"),
                   std::string("Вид осигурен:  "_cp) + (kind != 0 ? insured : ""));
    SetControlText(LblIBAN, TableGetFieldText(kTableStaff, employee_, kStaffFieldIban));
    SetControlText(LblBIC, TableGetFieldText(kTableStaff, employee_, kStaffFieldBic));
    const auto bank =
        std::uint32_t(TableGetFieldInt(kTableStaff, employee_, kStaffFieldBenefitBank, 4));
    SetControlText(LblBank, TableGetFieldText(kTableBanks, bank, kBankFieldName));
  }

  // Brings the bold captions and the enabled groups in line with the ticks set above, since
  // setChecked() alone starts no handler.
  for (QCheckBox* box :
       {ChkToSend, ChkCircumstancesOnly, ChkInvalid, ChkAddAbsence, ChkEmployerPays})
    CheckBoxClick(box);
  CmbMonth6Change();
  CmbMonth12Change();
  CmbIBANChange();
  // The appendix change shows the panels and loads the circumstances.
  loaded_ = ReadChangedCircumstances(d.number);
  CmbDocumentTypeChange();
}

// Prepares what does not depend on the loaded document: columns, widths and the grid's callbacks.
// The grid keeps its state in the cell objects: in the tick column 1 means ticked, in the code
// column the object is the circumstance code, and in the value columns nonzero means the cell is
// open for input.
void TFEditDocument2016::SetupCircumstancesGrid() {
  StringGrid& grid = *Grid;
  grid.SetColCount(kCircumstanceColumns);
  grid.SetFixedCols(0);
  grid.SetFixedRows(1);
  grid.Editing = true;
  GridCanvas& canvas = grid.Canvas();
  grid.SetColWidth(0, 20);
  grid.SetColWidth(1, canvas.TextWidth("_99_"));
  const int valueWidth = canvas.TextWidth("_31.12.2016_") + 1;
  for (int c = kCircumstanceFirstValue; c < kCircumstanceColumns; ++c)
    grid.SetColWidth(c, valueWidth);
  // The caption column takes what the others leave of 940 pixels, but at least 200. With a code
  // column of 30 and value columns of 85 that is 940 - 20 - 30 - 340 - 8 = 542.
  grid.SetColWidth(2, std::max(200, 940 - 20 - grid.ColWidth(1) - 4 * valueWidth - 8));
  FillCircumstanceRows(grid, kAppendix9);
  // The tick, code and caption columns cannot be entered, so the cursor stays in the value
  // columns. That is why ticking goes through eventFilter and not through cell selection.
  grid.OnSelectCell = [](int col, int, bool& canSelect) {
    if (col < kCircumstanceFirstValue) canSelect = false;
  };
  // Takes back text typed into a closed cell. The test for empty text comes first, so that
  // clearing the cell and the editor does not start the same work again should either of them
  // report the empty text.
  grid.OnSetEditText = [this](int col, int row, const std::string& text) {
    if (text.empty() || Grid->Object(col, row) != 0) return;
    Grid->SetCell(col, row, "");
    if (QLineEdit* editor = Grid->InplaceEditor()) editor->clear();
  };
  // Draws the tick, code and caption columns and the closed value cells. Header cells and open
  // value cells are left as the grid draws them.
  grid.OnDrawCell = [this](int col, int row, const QRect& rect, unsigned state) {
    StringGrid& g = *Grid;
    if ((state & gdFixed) != 0 || row < g.FixedRows()) return;
    GridCanvas& c = g.Canvas();
    if (col == kCircumstanceTick) {
      QPainter* painter = c.painter();
      if (!painter) return;
      painter->fillRect(rect, palette().color(QPalette::Base));
      // The box is 13 pixels wide and starts 3 pixels into the cell. eventFilter uses the same
      // numbers for its clickable area, so the two have to be changed together.
      const QRect box(rect.left() + 3, rect.top() + 3, 13, 13);
      painter->setPen(Qt::black);
      painter->drawRect(box.adjusted(0, 0, -1, -1));
      if (g.Object(col, row) != 0) {
        painter->drawLine(box.left() + 3, box.top() + 6, box.left() + 5, box.top() + 9);
        painter->drawLine(box.left() + 5, box.top() + 9, box.left() + 10, box.top() + 3);
      }
      painter->setPen(QColor(Qt::lightGray));
      painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    } else if (col == kCircumstanceCode) {
      AlignGridText(1, g, col, row, rect, state);
    } else if (col == kCircumstanceCaption) {
      DrawMultiLineCell(g, col, row, rect, c.TextHeight("TEXT"), 0);
    } else if (g.Object(col, row) == 0) {
      // Closed value cells get a different background, which shows the user where nothing can be
      // entered.
      c.brushColor = palette().color(QPalette::ToolTipBase);
      c.FillRect(rect);
      c.TextOut(rect.left() + 2, rect.top() + 2, g.Cell(col, row));
    }
  };
  grid.SetRow(grid.FixedRows());
  grid.SetCol(kCircumstanceFirstValue);
}

// Handles the two things the grid does not do by itself here: ticking by mouse, and moving with
// Enter. Events that are not consumed go on to the base class.
bool TFEditDocument2016::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Grid->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    int col = 0, row = 0;
    // Rows can be several lines high, so the click must fall near the box and not just in the
    // column: 13 pixels of box, its offset of 3 and 2 to spare give 18 pixels below the top of the
    // cell. A press lower in the tick cell is not taken as a tick.
    if (mouse->button() == Qt::LeftButton && Grid->CellAt(mouse->position().toPoint(), col, row) &&
        col == kCircumstanceTick && row >= Grid->FixedRows() &&
        mouse->position().toPoint().y() <= Grid->CellRect(col, row).top() + 13 + 2 + 3) {
      ToggleCircumstance(row);
      return true;
    }
  }
  // Enter is taken over only while no cell is being edited; with the editor open the key belongs
  // to it.
  if (watched == Grid && event->type() == QEvent::KeyPress && !Grid->EditorMode()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const int col = Grid->Col(), row = Grid->Row();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && col >= kCircumstanceFirstValue &&
        row >= Grid->FixedRows()) {
      // Enter goes to the next cell on the right if it is open, otherwise to the first value of
      // the next row. In the last row the cursor stays where it is, but the key is still consumed.
      if (col + 1 < kCircumstanceColumns && Grid->Object(col + 1, row) != 0)
        Grid->SetCol(col + 1);
      else if (row + 1 < Grid->RowCount()) {
        Grid->SetRow(row + 1);
        Grid->SetCol(kCircumstanceFirstValue);
      }
      return true;
    }
  }
  return FormBase::eventFilter(watched, event);
}

// Flips the tick of one row. The new tick is stored before SetCircumstanceCells runs, so that the
// cells are set from the new state. Rows outside the data, header included, are ignored.
void TFEditDocument2016::ToggleCircumstance(int row) {
  if (row < Grid->FixedRows() || row >= Grid->RowCount()) return;
  const bool ticked = Grid->Object(kCircumstanceTick, row) == 0;
  Grid->SetObject(kCircumstanceTick, row, ticked ? 1 : 0);
  SetCircumstanceCells(*Grid, Appendix());
  // A newly ticked row becomes the current one, ready for its values; unticking leaves the cursor
  // alone.
  if (ticked) Grid->SetRow(row);
  Grid->viewport()->update();
}

// Adapts the form to the chosen appendix. It also runs when CmbInsuse changes and at the end of
// loading, so it has to be repeatable without losing input.
void TFEditDocument2016::CmbDocumentTypeChange() {
  const bool ten = Appendix() == kAppendix10;
  if (ten) {
    SetCaption(LblChildren, "Деца"_cp);
    // Appendix 10 takes neither an absence nor a transfer. The boxes are unticked and not merely
    // disabled, because BtnOkClick and ReadTransfer look at the tick alone.
    ChkAddAbsence->setChecked(false);
    ChkAddAbsence->setEnabled(false);
    SetCaption(LblMonth6, kMonthCaption10);
    SetCaption(Lbl12, kMonthCaption10);
    ChkInvalid->setChecked(false);
    ChkInvalid->setEnabled(false);
    // setChecked() above does not emit clicked, so the bold caption and the dependent groups are
    // updated by hand.
    CheckBoxClick(ChkAddAbsence);
    CheckBoxClick(ChkInvalid);
  } else {
    SetCaption(LblChildren,
               "Деца (попълва се задължително за случаите на болничен лист за майчинство след "
               "42-ия ден)"_cp);
    ChkAddAbsence->setEnabled(true);
    ChkInvalid->setEnabled(true);
    SetCaption(Lbl12, kMonth12Caption9);
  }
  Panel10->setVisible(ten);
  Panel9->setVisible(!ten);
  // Under appendix 10 the six-month line applies to type 2 alone. CmbPayTypeChange applies the
  // same rule when the type changes, so a new type that needs the line must be added in both
  // places, and in BtnOkClick.
  ShowAll(month6Group_, !ten || PayType() == 2);
  if (!ten || PayType() == 2) CmbMonth6Change();
  // The rows change with the appendix only: "Лицето" runs this too, and
  // what was ticked and typed on the second page stays.
  if (Appendix() == gridAppendix_) return;
  gridAppendix_ = Appendix();
  FillCircumstanceRows(*Grid, gridAppendix_);
  // The loaded circumstances are put back only where they belong: under the document's own
  // appendix, or under either one for a new document. Circumstance codes are read per appendix, so
  // another appendix must not receive them.
  if (gridAppendix_ == document_.appendix || document_.number == 0) {
    LoadCircumstancesIntoGrid(*Grid, loaded_);
    SetCircumstanceCells(*Grid, gridAppendix_);
  }
  Grid->viewport()->update();
}

// Rebuilds what depends on the benefit type: the articles on offer, the description and the dates
// that apply. It clears the article, so whoever wants to keep one must select it again afterwards,
// as LoadDocument does.
void TFEditDocument2016::CmbPayTypeChange() {
  const int type = PayType();
  if (Appendix() == kAppendix10) ShowAll(month6Group_, type == 2);
  {
    // Clearing and refilling would fire the index signal several times; with the signal blocked,
    // CmbArticleChange runs once, below, on the finished list.
    const QSignalBlocker block(CmbArticle);
    CmbArticle->clear();
    const std::vector<int> offered = ArticlesOfType(type);
    for (const ComboListEntry* entry = kArticles; entry->text; ++entry)
      if (std::find(offered.begin(), offered.end(), entry->id) != offered.end())
        AddItem(CmbArticle, entry->text, entry->id);
    // A single article is selected outright, as for type 10, which offers just article 26. With
    // several, nothing is selected and the choice is left to the user.
    CmbArticle->setCurrentIndex(CmbArticle->count() == 1 ? 0 : -1);
  }
  CmbArticleChange();
  EnableAll(dischargeGroup_, TypeTakesDischarge(type));
  EnableAll(adoptionGroup_, TypeTakesAdoption(type));
}

// Looks the selected article up by id and shows its wording. Without a selection, or without a
// matching entry, the label is emptied, so the wording of the previous article does not remain.
void TFEditDocument2016::CmbArticleChange() {
  const auto article = std::int32_t(ComboSelectedObject(CmbArticle));
  std::string text;
  if (CmbArticle->currentIndex() >= 0)
    for (const ComboListEntry* entry = kArticleDescriptions; entry->text; ++entry)
      if (entry->id == article) text = entry->text;
  SetCaption(LblArticle, text);
}

// The account labels are display only; they are greyed while the account is declared unchanged.
void TFEditDocument2016::CmbIBANChange() {
  const bool on = CmbIBAN->currentIndex() > 0;
  for (QLabel* label : {LblIBAN, LblBIC, LblBank}) label->setEnabled(on);
}

void TFEditDocument2016::CmbMonth6Change() {
  // The date when the missing months will be reached makes sense only for someone who lacks them,
  // which is the third entry.
  EnableAll(date6Group_, CmbMonth6->currentIndex() == 2);
}

void TFEditDocument2016::CmbMonth12Change() {
  EnableAll(date12Group_, CmbMonth12->currentIndex() == 2);
}

// Shows a ticked box in bold. Two of the boxes also control a group of fields, and this is where
// those groups follow the tick.
void TFEditDocument2016::CheckBoxClick(QCheckBox* box) {
  QFont font = box->font();
  font.setBold(box->isChecked());
  box->setFont(font);
  if (box == ChkAddAbsence) EnableAll(absenceGroup_, box->isChecked());
  if (box == ChkInvalid) EnableAll(transferGroup_, box->isChecked());
}

// Proposes the working days of the entered period; the user can still overwrite the number. A bad
// or reversed period is reported on the field concerned and leaves the old number in place.
void TFEditDocument2016::BtnDaysClick() {
  BenefitDate from, to;
  if (!ReadDate(EditFromDate, "В отпуск от"_cp, true, from) ||
      !ReadDate(EditToDate, "до (вкл.)"_cp, true, to))
    return;
  if (CompareBenefitDates(from, to) > 0) {
    (void)Refuse(EditToDate, "Невалиден период."_cp);
    return;
  }
  const int days = WorkingDaysBetween(from.day, from.month, from.year, to.day, to.month, to.year);
  SetControlText(EditDays, NumberText(unsigned(days)));
  EditDays->setFocus();
}

// Lets the user pick the date of the current cell. It does nothing unless the cell is open and its
// circumstance takes a date in that column, so a picker cannot put a date into a text or number
// cell.
void TFEditDocument2016::BtnCalendarClick() {
  const int col = Grid->Col(), row = Grid->Row();
  if (row < Grid->FixedRows() || Grid->Object(col, row) == 0 ||
      CircumstanceCellType(Appendix(), unsigned(Grid->Object(kCircumstanceCode, row)), col) !=
          ValueType::DATE)
    return;
  const QRect cell = Grid->CellRect(col, row);
  // The hidden edit is laid over the cell because the picker works on a control and takes its
  // starting text from there.
  EditCalendarDate->setGeometry(cell.left(), cell.top(),
                                Grid->ColWidth(kCircumstanceFirstValue) + 2, cell.height());
  SetControlText(EditCalendarDate, Grid->Cell(col, row));
  EditCalendarDate->show();
  // The cell changes only if a date was picked. The edit is hidden in both cases, or it would go
  // on covering the cell.
  if (PickDateForControl(this, EditCalendarDate)) {
    Grid->SetCell(col, row, ControlText(EditCalendarDate));
    Grid->setFocus();
  }
  EditCalendarDate->hide();
}

// Reports an error, puts the focus on the field and returns false, so a reader can end with
// "return Refuse(...)". Callers without a result discard it with a cast to void.
bool TFEditDocument2016::Refuse(QWidget* focus, std::string_view line1, std::string_view line2) {
  ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, line1,
                   line2.empty() ? MessageText() : MessageText(line2));
  FocusControlForInput(focus);
  return false;
}

// Reads a date field through the shared check, which gets the caption for its message. On failure
// out keeps its former value, so a caller must not go on to use it.
bool TFEditDocument2016::ReadDate(QWidget* edit, std::string_view caption, bool required,
                                  BenefitDate& out) {
  int day = 0, month = 0, year = 0;
  if (!ReadCheckedDateParts(edit, day, month, year, caption, required)) return false;
  out = {std::uint8_t(day), std::uint8_t(month), std::uint16_t(year)};
  return true;
}

// Reads the panel of appendix 9 into the working copy and stops at the first refused field. By
// then doc may be partly filled, which does no harm because BtnOkClick drops it.
bool TFEditDocument2016::ReadPril9Fields(BenefitDocument& doc) {
  const std::string_view numberCaption = "Номер"_cp;
  std::string number;
  if (!CheckControlValue(number, EditNumber, numberCaption, ValueType::TEXT, true)) return false;
  // The length is checked before anything is indexed, so the tests of single characters below stay
  // within the text.
  if (number.size() != kSheetNumberWidth) {
    ShowInvalidField(EditNumber, numberCaption);
    return false;
  }
  UpperCaseText(number);
  // Latin and Cyrillic А, Е and Р look alike but are different bytes. Whichever the user types,
  // one form is stored: Cyrillic for А, Latin for E and P. Otherwise equal sheet numbers would
  // compare as different. Letter case is dealt with first, so "е" is covered too.
  const char latinA = 'A', cyrA = "А"_cp.view()[0], cyrB = "Б"_cp.view()[0],
             cyrE = "Е"_cp.view()[0], cyrP = "Р"_cp.view()[0];
  if (number[0] == latinA)
    number[0] = cyrA;
  else if (number[0] == cyrE)
    number[0] = 'E';
  else if (number[0] == cyrP)
    number[0] = 'P';
  bool valid = number[0] == cyrA || number[0] == cyrB || number[0] == 'E' || number[0] == 'P';
  // The characters after the letter must be digits. The conversion of the year below relies on
  // this test, since std::stoi throws on text that does not start with a number.
  for (std::size_t i = 1; valid && i < number.size(); ++i)
    valid = number[i] >= '0' && number[i] <= '9';
  if (valid) {
    // The four digits after the letter are a year from 2000 to 2099: a number starting "E2016"
    // passes, one starting "E1999" is refused.
    const int year = std::stoi(number.substr(1, 4));
    valid = year >= 2000 && year <= 2099;
  }
  if (!valid) {
    ShowInvalidField(EditNumber, numberCaption);
    return false;
  }
  doc.sheetNumber = number;

  if (!ReadDate(EditDocDate, "Издаден на"_cp, true, doc.issueDate)) return false;
  if (doc.issueDate.year < 2016) {
    ShowInvalidField(EditDocDate, "Издаден на"_cp);
    return false;
  }
  if (!ReadDate(EditFromDate, "В отпуск от"_cp, true, doc.fromDate)) return false;
  if (doc.fromDate.year < 2016) {
    ShowInvalidField(EditFromDate, "В отпуск от"_cp);
    return false;
  }
  if (!ReadDate(EditToDate, "до (вкл.)"_cp, true, doc.toDate)) return false;
  if (CompareBenefitDates(doc.fromDate, doc.toDate) > 0)
    return Refuse(EditToDate, "Невалиден период."_cp);
  int days = 0;
  if (!CheckIntegerInRange(EditDays, days, "Работни дни"_cp, true, 0, 0)) return false;
  // The upper limit depends on the period just read, so it is tested here: working days cannot
  // outnumber the calendar days of the same period.
  if (days < 0 || days > CountCalendarDays(ToCalendar(doc.fromDate), ToCalendar(doc.toDate)))
    return Refuse(EditDays, "Броят на работните дни е по-голям"_cp,
                  "от броя на календарните дни."_cp);
  doc.workingDays = std::uint16_t(days);
  std::string in;
  if (!CheckControlValue(in, EditNumberIn, "Входящ номер"_cp, ValueType::NUMBER, true))
    return false;
  doc.registerNumber = in.substr(0, kRegisterNumberWidth);
  return ReadDate(EditDateIn, "Дата"_cp, true, doc.registerDate);
}

// Reads the panel of appendix 10. The sheet number belongs to appendix 9 and is cleared, so that a
// copied document does not keep one.
bool TFEditDocument2016::ReadPril10Fields(BenefitDocument& doc) {
  doc.sheetNumber.clear();
  doc.benefitType = std::uint8_t(PayType());
  // A disabled date is skipped even if its edit still holds text from an earlier type. BtnOkClick
  // has emptied the three dates beforehand, so a skipped one is saved empty. None of them is
  // required when enabled.
  if (EditNewDate1->isEnabled() &&
      !ReadDate(EditNewDate1, "Изписано на"_cp, false, doc.dischargeDate))
    return false;
  if (EditNewDate2->isEnabled() &&
      !ReadDate(EditNewDate2, "Осиновено на"_cp, false, doc.adoptionDate))
    return false;
  if (EditCourtDate->isEnabled() &&
      !ReadDate(EditCourtDate, "Дата на съдеб- ното решение"_cp, false, doc.courtDate))
    return false;
  if (!ReadDate(EditPayFromDate10, "считано от"_cp, true, doc.issueDate)) return false;
  // The earliest accepted start is 1.1.2007; that day itself passes.
  if (CompareBenefitDates(doc.issueDate, {1, 1, 2007}) < 0) {
    ShowInvalidField(EditPayFromDate10, "считано от"_cp);
    return false;
  }
  doc.leaveArticle = std::uint8_t(ComboSelectedObject(CmbArticle));
  std::string declaration;
  if (!CheckControlValue(declaration, EditNewNumber10, "Декларация  номер"_cp, ValueType::NUMBER,
                         true))
    return false;
  doc.declarationNumber = declaration.substr(0, kRegisterNumberWidth);
  if (!ReadDate(EditNewDate10, "Дата"_cp, true, doc.declarationDate)) return false;
  // Type 7 carries no order and no leave period. The fields are emptied explicitly because the
  // copy may still hold them from the stored document, and the reader ends before looking at those
  // edits.
  if (doc.benefitType == 7) {
    doc.registerNumber.clear();
    doc.registerDate = {};
    doc.fromDate = {};
    doc.toDate = {};
    return true;
  }
  std::string order;
  if (!CheckControlValue(order, EditOrderNumber10, "със заповед  номер"_cp, ValueType::NUMBER,
                         false))
    return false;
  doc.registerNumber = order.substr(0, kRegisterNumberWidth);
  if (!ReadDate(EditOrderDate10, "от дата"_cp, false, doc.registerDate)) return false;
  if (!ReadDate(EditFromDate10, "за периода от"_cp, false, doc.fromDate)) return false;
  // The two start dates must be the same day, as the message tells the user. The period start is
  // not marked as required, but since issueDate is, a different start does not get past this line.
  if (doc.fromDate != doc.issueDate)
    return Refuse(EditFromDate10, "Моля да ни извините, но от НОИ искат датите в поле"_cp,
                  "\"Считано от\" и поле \"за периода от\" да са еднакви."_cp);
  return ReadDate(EditToDate10, "до"_cp, false, doc.toDate);
}

// Reads the date on which the missing months will be reached. With a state other than 2 the date
// is emptied and the edit ignored, so a leftover text is not saved. The period in doc must have
// been read before.
bool TFEditDocument2016::ReadMonthDate(int state, QLineEdit* edit, const BenefitDocument& doc,
                                       BenefitDate& out) {
  out = {};
  if (state != 2) return true;
  BenefitDate date;
  if (!ReadDate(edit, "но го придобива на дата"_cp, false, date)) return false;
  // The date is optional, so the comparison applies only to a filled one. Both ends of the leave
  // count as inside: for a leave of 1 to 20 May, 20 May is accepted and 21 May refused.
  if (date.Valid() &&
      (CompareBenefitDates(date, doc.fromDate) < 0 || CompareBenefitDates(date, doc.toDate) > 0))
    return Refuse(edit, "Датата на придобиването на стажа трябва"_cp,
                  "да е в периода на разрешения отпуск."_cp);
  out = date;
  return true;
}

bool TFEditDocument2016::ReadTransfer(BenefitDocument& doc) {
  // Everything about the transfer is reset before the tick is looked at, so unticking the box
  // removes a transfer stored earlier instead of keeping its old values.
  doc.flags = std::uint16_t(doc.flags & ~(kBenefitTransferred | kBenefitHourlyIncome));
  doc.transferFrom = doc.transferTo = doc.transferOrderDate = {};
  doc.transferOrderNumber.clear();
  doc.incomeBase = 0;
  if (!ChkInvalid->isChecked()) return true;
  doc.flags |= kBenefitTransferred;
  if (!ReadDate(EditInvalidDate, "От дата"_cp, true, doc.transferFrom)) return false;
  // The transfer may start on the first day of the leave or later. Its end is compared with its
  // own start below, not with the end of the leave.
  if (CompareBenefitDates(doc.transferFrom, doc.fromDate) < 0)
    return Refuse(EditInvalidDate, "Началото на трудоустрояването не може"_cp,
                  "да е преди началото на отпуска."_cp);
  if (!ReadDate(EditInvalidToDate, "До дата"_cp, true, doc.transferTo)) return false;
  if (CompareBenefitDates(doc.transferFrom, doc.transferTo) > 0)
    return Refuse(EditInvalidToDate, "Невалиден период."_cp);
  // The number is one field of the document's line: no ';' or line break.
  const std::string_view orderCaption = "Заповед номер"_cp;
  std::string order;
  if (!CheckEditValue(order, EditOrderNumber, orderCaption, ValueType::TEXT, true)) return false;
  if (HasLineSeparator(ToCp1251(EditOrderNumber->text()))) {
    ShowInvalidField(EditOrderNumber, orderCaption);
    return false;
  }
  doc.transferOrderNumber = order.substr(0, kOrderNumberWidth);
  if (!ReadDate(EditOrderDate, "Дата на заповедта"_cp, true, doc.transferOrderDate)) return false;
  // Accepts an order dated on the first day of the transfer or later, and refuses an earlier one.
  if (CompareBenefitDates(doc.transferOrderDate, doc.transferFrom) < 0)
    return Refuse(EditOrderDate, "Датата на заповедта трябва да е след (или равна на)"_cp,
                  "датата на началото на трудоустрояването."_cp);
  if (CmbIncomeType->currentIndex() == 1) doc.flags |= kBenefitHourlyIncome;
  const std::string_view sumCaption = "Среднодневно/Средночасово БТВ"_cp;
  std::string sum;
  if (!CheckEditValue(sum, EditIncomeSum, sumCaption, ValueType::CURRENCY, true)) return false;
  // The amount is kept as whole cents, so "85.5" is stored as 8550 and no rounding of fractions is
  // involved.
  if (!AmountCents(sum, doc.incomeBase)) {
    ShowInvalidField(EditIncomeSum, sumCaption);
    return false;
  }
  return true;
}

// The counterpart of Refuse for a grid cell. The second page is brought forward and the cell
// selected before the message appears, so the user sees which value is meant.
bool TFEditDocument2016::RefuseCell(int col, int row, std::string_view line1,
                                    std::string_view line2) {
  PageControl->setCurrentIndex(1);
  Grid->SetRow(row);
  Grid->SetCol(col);
  ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr, line1,
                   line2.empty() ? MessageText() : MessageText(line2));
  Grid->setFocus();
  return false;
}

// Checks the second page and takes from it the common date and the declaration. The flags, the
// account state and the period in doc must be set already, since they decide what is required
// here.
bool TFEditDocument2016::CheckChangedCircumstances(BenefitDocument& doc) {
  StringGrid& grid = *Grid;
  const std::uint16_t appendix = Appendix();
  doc.circumstancesDate = {};
  int ticked = 0;
  for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) {
    // Values of unticked rows are wiped, so they cannot reach the saved line. This changes the
    // grid itself and stays so even if OK is refused later.
    if (grid.Object(kCircumstanceTick, r) != 0) {
      ++ticked;
      continue;
    }
    for (int c = kCircumstanceFirstValue; c < kCircumstanceColumns; ++c) grid.SetCell(c, r, "");
  }
  if (ticked == 0) {
    // No tick is acceptable for an ordinary document. One marked as changed circumstances only
    // must have at least one, unless the account has changed, which is a change in itself.
    if ((doc.flags & kBenefitOnlyCircumstances) == 0 || doc.accountState == 2) return true;
    PageControl->setCurrentIndex(1);
    ShowMessageLines(this, MB_OK | MB_ICONERROR, nullptr,
                     "Моля, изберете поне едно обстоятелство."_cp);
    grid.setFocus();
    return false;
  }
  for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) {
    const auto code = unsigned(grid.Object(kCircumstanceCode, r));
    if (grid.Object(kCircumstanceTick, r) == 0 || code == 0) continue;
    for (int c = kCircumstanceFirstValue; c < kCircumstanceColumns; ++c) {
      // A closed cell is emptied and skipped; an open cell of a ticked row must be filled.
      if (grid.Object(c, r) == 0) {
        grid.SetCell(c, r, "");
        continue;
      }
      const std::string trimmed = CopyTrimmedText(grid.Cell(c, r), 255);
      if (trimmed != grid.Cell(c, r)) grid.SetCell(c, r, trimmed);
      if (trimmed.empty())
        return RefuseCell(c, r, "Данните за промените в обстоятелствата"_cp,
                          "трябва да бъдат попълнени."_cp);
      std::string value = trimmed.substr(0, 63);
      if (!ValidateByType(value, CircumstanceCellType(appendix, code, c)))
        return RefuseCell(c, r, "Невалидни данни за промени в обстоятелствата."_cp);
      // The checked text is written back, so the grid holds the form that the date comparison
      // below and FormatCircumstancesLine then use.
      grid.SetCell(c, r, value);
      // Under appendix 9 the first value is a date and must lie within the sheet's period, both
      // ends included. Appendix 10 has no such limit.
      if (appendix == kAppendix9 && c == kCircumstanceFirstValue) {
        const BenefitDate date = ParseBenefitDate(value);
        if (CompareBenefitDates(date, doc.fromDate) < 0 ||
            CompareBenefitDates(date, doc.toDate) > 0)
          return RefuseCell(c, r, "Всички дати в първата колона на втора страница"_cp,
                            "трябва да са в периода на болничния лист."_cp);
      }
    }
  }
  // The circumstances of the range share one date.
  const unsigned low = appendix == kAppendix9 ? 5 : 2, high = appendix == kAppendix9 ? 13 : 22;
  bool dated = false;
  for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) {
    const auto code = unsigned(grid.Object(kCircumstanceCode, r));
    if (grid.Object(kCircumstanceTick, r) == 0 || code < low || code > high) continue;
    const BenefitDate date = ParseBenefitDate(grid.Cell(kCircumstanceFirstValue, r));
    // The first ticked row in the range sets the date and later ones must repeat it. With codes 6
    // and 9 ticked for 3.5.2024 and 4.5.2024, the second row is refused. With no row in the range
    // the date stays empty.
    if (!dated) {
      doc.circumstancesDate = date;
      dated = true;
    } else if (date != doc.circumstancesDate) {
      const std::string line = std::string("Датите в полета от "_cp) + std::to_string(low) +
                               std::string(" до "_cp) + std::to_string(high);
      return RefuseCell(kCircumstanceFirstValue, r, line, "трябва да са еднакви."_cp);
    }
  }
  return ReadCircumstanceDeclaration(doc);
}

// Reads the number and date under which the declaration was handed in. It is called when a
// circumstance is ticked and also when the account has changed; if both hold it runs twice on the
// same fields, with the same result.
bool TFEditDocument2016::ReadCircumstanceDeclaration(BenefitDocument& doc) {
  std::string number;
  if (!CheckControlValue(number, EditNumber2, "Номер"_cp, ValueType::NUMBER, true)) return false;
  doc.circumstancesNumber = number.substr(0, kRegisterNumberWidth);
  return ReadDate(EditDate2, "Дата"_cp, true, doc.circumstancesNumberDate);
}

void TFEditDocument2016::BtnOkClick() {
  // Works on a copy so that a refusal halfway leaves the caller's document as it was. Fields the
  // form does not read, such as the document number, are carried over from it.
  BenefitDocument doc = document_;
  const std::uint16_t appendix = Appendix();
  doc.appendix = appendix;
  const int operation = CmbOperation->currentIndex();
  doc.operation =
      operation == 1 ? kOperationCorrect : (operation == 2 ? kOperationWithdraw : kOperationSubmit);
  doc.flags = std::uint16_t(doc.flags & ~(kBenefitWriteToFile | kBenefitOnlyCircumstances));
  if (ChkToSend->isChecked()) doc.flags |= kBenefitWriteToFile;
  if (ChkCircumstancesOnly->isChecked()) doc.flags |= kBenefitOnlyCircumstances;
  // These fields belong to appendix 10. They are emptied here because ReadPril9Fields does not
  // touch them and ReadPril10Fields skips the disabled dates.
  doc.declarationNumber.clear();
  doc.declarationDate = doc.dischargeDate = doc.adoptionDate = doc.courtDate = {};

  // Step 2: the appendix's own fields.
  if (appendix == kAppendix10) {
    if (!ReadPril10Fields(doc)) return;
    if (doc.benefitType == 2) {
      // For type 2 the start of the leave decides which months count: from 1.8.2022 the six-month
      // field is required, before that the twelve-month one. A leave starting on 31.7.2022 still
      // falls under the older rule. The other combo is reset to "-", so both states are not saved
      // together.
      if (CompareBenefitDates(doc.fromDate, {1, 8, 2022}) >= 0) {
        if (CmbMonth6->currentIndex() <= 0) {
          ShowRequiredField(CmbMonth6, ControlText(LblMonth6));
          return;
        }
        CmbMonth12->setCurrentIndex(0);
      } else {
        if (CmbMonth12->currentIndex() <= 0) {
          ShowRequiredField(CmbMonth12, ControlText(Lbl12));
          return;
        }
        CmbMonth6->setCurrentIndex(0);
      }
    }
  } else if (!ReadPril9Fields(doc)) {
    return;
  }

  // The children.
  doc.children = 0;
  for (int i = 0; i < ChkListChildren->count(); ++i)
    if (ChkListChildren->item(i)->checkState() == Qt::Checked)
      doc.children |= std::uint32_t(ItemObject(ChkListChildren, i));
  if (appendix == kAppendix10 && doc.children == 0) {
    (void)Refuse(ChkListChildren, "Моля, изберете поне едно дете."_cp);
    return;
  }
  int count = 0;
  if (!CheckIntegerInRange(EditContractCount, count, "Брой трудови договори с този работодател"_cp,
                           true, 1, 2))
    return;
  doc.contractCount = std::uint8_t(count);
  int certificate = 0;
  if (!CheckIntegerInRange(EditNumber1, certificate, "Пореден номер на удостоверение"_cp, false, 1,
                           9999))
    return;
  doc.certificateNumber = std::uint16_t(certificate);
  doc.flags = std::uint16_t(doc.flags & ~kBenefitInsuredForRisk);
  if (CmbInsuse->currentIndex() == 0) doc.flags |= kBenefitInsuredForRisk;

  // The months of insurance.
  doc.sixMonthState = std::uint8_t(ComboSelectedObject(CmbMonth6));
  doc.twelveMonthState = std::uint8_t(ComboSelectedObject(CmbMonth12));
  // For the other types of appendix 10 the six-month line is hidden, so whatever it holds is
  // dropped and the twelve-month state becomes mandatory.
  if (appendix == kAppendix10 && doc.benefitType != 2) {
    doc.sixMonthState = 0;
    if (doc.twelveMonthState == 0) {
      ShowRequiredField(CmbMonth12, ControlText(Lbl12));
      return;
    }
  }
  if (!ReadMonthDate(doc.sixMonthState, EditDate6, doc, doc.sixMonthDate)) return;
  // Appendix 9 needs exactly one of the two states. The comparison is true when both are empty or
  // both are filled: states 0 and 0 or 1 and 2 are refused, 1 and 0 pass. The message says which
  // of the two cases it is.
  if (appendix == kAppendix9 && (doc.sixMonthState == 0) == (doc.twelveMonthState == 0)) {
    const bool neither = doc.sixMonthState == 0;
    ShowMessageLines(
        this, MB_OK | MB_ICONERROR, nullptr,
        neither ? "Поне едно от полетата"_cp.view() : "Полетата"_cp.view(),
        "\"" + ControlText(LblMonth6) + "\"" + std::string(" и"_cp),
        "\"" + ControlText(Lbl12) + "\"",
        neither ? "трябва да бъде попълнено."_cp.view() : "не се попълват едновременно."_cp.view());
    FocusControlForInput(CmbMonth6);
    return;
  }
  if (!ReadMonthDate(doc.twelveMonthState, EditDate12, doc, doc.twelveMonthDate)) return;
  if (!ReadTransfer(doc)) return;

  // The account and the changed circumstances.
  doc.accountState = std::uint8_t(std::max(0, CmbIBAN->currentIndex()));
  // Emptied first, because the declaration is read again only if a circumstance is ticked or the
  // account has changed; otherwise the old number would survive.
  doc.circumstancesNumber.clear();
  doc.circumstancesNumberDate = {};
  if (!CheckChangedCircumstances(doc)) return;
  if (doc.accountState == 2 && !ReadCircumstanceDeclaration(doc)) return;

  // The absence to enter.
  AbsenceChoice choice;
  if (ChkAddAbsence->isChecked()) {
    choice.kind = std::uint32_t(ComboSelectedObject(CmbAbsence));
    if (choice.kind == 0) {
      (void)Refuse(CmbAbsence, "Моля, изберете отсъствие."_cp);
      return;
    }
    // An absence may not overlap an existing one, not even by a day. The document is not saved
    // either while the box is ticked; the user has to untick it or change the period.
    if (!IsAbsencePeriodFree(employee_, doc.fromDate, doc.toDate)) {
      ShowMessageLines(this, MB_OK | MB_ICONINFORMATION, nullptr,
                       "Въведеният интервал припокрива съществуващо отсъствие."_cp,
                       "Програмата не може да добави отсъствието автоматично."_cp);
      return;
    }
    choice.continuation = ChkEmployerPays->isChecked();
  }
  // From here on nothing can be refused, so the three results are handed over together. The line
  // is built from the grid after CheckChangedCircumstances has emptied the unticked rows and
  // normalised the values.
  circumstances_ = FormatCircumstancesLine(*Grid, doc.number);
  absence_ = choice;
  document_ = doc;
  accept();
}

// Returns true only if the user confirmed with OK. On Cancel, or for employee 0, where no form is
// built, the three references keep what the caller put in them.
bool EditDocument2016(QWidget* owner, std::uint32_t employee, BenefitDocument& document,
                      std::string& circumstances, AbsenceChoice& absence) {
  if (employee == 0) return false;
  TFEditDocument2016 form(owner, employee, document, circumstances, absence);
  // Lives until the function returns, so it spans the whole modal run, and it is destroyed before
  // the form.
  RecordEditorScope writesOnOk;
  return form.ShowModal() == QDialog::Accepted;
}

}  // namespace personnel
