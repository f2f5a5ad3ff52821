/*
 * Drives the dialog through its controls on a sample company in the fixture's data folder. The
 * fixture writes a contract template into Blanks and a recorder program that stands in for the
 * word processor, so a test can tell which document was opened. The tests start the company and
 * prepare its records before they construct the form, because the constructor already reads the
 * templates table and the main window's grid.
 */
#include "personnel/records/fill_template_form.h"

#include <QComboBox>
#include <QListWidget>

#include "personnel/leave/leave_fixture.h"
#include "personnel/records/staff_window_fixture.h"
#include "platform/codepage.h"
#include "shared/calendar/absences.h"
#include "shared/records/annex_fields.h"
#include "shared/records/document_template_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "shared/ui/combo_fillers.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/laid_out_absences.h"
#include "testsupport/readers.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"
#include "testsupport/temp_dir.h"

namespace {

using personnel::TFFillTemplate;

// After SetUp only Contract.rtf is in Blanks; a test that needs further documents in the combo
// writes their files itself.
class FillTemplateFormTest : public StaffWindowTest {
 protected:
  void SetUp() override {
    StaffWindowTest::SetUp();
    programs.WriteRecorder(writer);
    std::filesystem::create_directories(dir / "Blanks");
    // Holds two fields in angle brackets, so the first test can search the filled document for a
    // leftover '<'.
    WriteFileText(dir / "Blanks" / "Contract.rtf",
                  "{\\rtf1{\\info{\\creatim\\yr2024}}\\paperw11906 <ГОД_ОТП>|<ДРУГО>\\par }"_cp);
  }

  StartedPrograms programs{dir.path()};
  std::filesystem::path writer = dir / "writer";
};

TEST_F(FillTemplateFormTest, AContractOfASampleEmployeeIsFilledAndOpened) {
  StartSampleCompany(3);
  // Needed before the click: the recorder is then what gets started, and StartedWith returns the
  // document's path it was given.
  CurrentStaffSettings().wordPath.assign(writer.string());
  TFFillTemplate form(window_.get());
  form.show();
  // Only the templates whose file is in Blanks.
  const auto* templates = form.Control<QComboBox>("CBTemplate");
  ASSERT_EQ(templates->count(), 1);
  EXPECT_EQ(ToCp1251(templates->itemText(0)), "Трудов договор"_cp.view());
  EXPECT_FALSE(form.Control<QComboBox>("CBSelection")->isEnabled());
  auto* staff = form.Control<QListWidget>("LBStaff");
  ASSERT_GT(staff->count(), 0);
  const auto employee = std::uint32_t(ItemObject(staff, staff->currentRow()));
  const std::string number = TableGetFieldText(kTableStaff, employee, kStaffFieldPersonalNumber);
  // Ten characters are below the form's cut at 31, so the document's name holds the whole number
  // between "C" and ".rtf".
  ASSERT_EQ(number.size(), 10u);
  ClickControl(&form, "BtnFillIn");
  const std::filesystem::path document = dir / "Docs" / ("C" + number + ".rtf");
  EXPECT_EQ(programs.StartedWith(), document.string() + "\n");
  const auto text = ReadRtfText(ReadFileText(document));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->find('<'), std::string::npos);
  EXPECT_TRUE(form.isVisible());
}

TEST_F(FillTemplateFormTest, ATemplateFileNamedOutsideBlanksIsNotOffered) {
  StartSampleCompany(3);
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableDocumentTemplates, 1, record));
  // The path leads back to the Contract.rtf that SetUp wrote, so a missing file cannot explain the
  // empty combo: the name is refused because it is not a plain one.
  SetFieldText(record, kTemplateFieldFile, "../Blanks/Contract.rtf", record.size());
  ASSERT_TRUE(TableReplaceRecord(kTableDocumentTemplates, record));
  TFFillTemplate form(window_.get());
  EXPECT_EQ(form.Control<QComboBox>("CBTemplate")->count(), 0);
}

// The documents of the dialog and the employees each lists.
TEST_F(FillTemplateFormTest, EachDocumentListsItsEmployees) {
  // Together with Contract.rtf these give the three templates the combo is expected to hold.
  for (const char* name : {"Annex.rtf", "Order.rtf"})
    WriteFileText(dir / "Blanks" / name, ReadFileText(dir / "Blanks" / "Contract.rtf"));
  StartSampleCompany(4);
  // Only employee 2 has an agreement for a new year of service; only 3 an
  // absence marked for an order (and 4 one already printed).
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableAnnexes, 2, record));
  SetFieldText(record, kAnnexFieldServiceYear, "1", record.size());
  ASSERT_TRUE(TableReplaceRecord(kTableAnnexes, record));
  // The two absences differ only in their last argument, and the 2 is what puts employee 3 on the
  // leave order's list while 4 stays off it.
  ASSERT_TRUE(LayOutAbsences(3, std::vector{Absence(12000, {3, 3, 2025}, {4, 3, 2025}, 0, 2)}));
  ASSERT_TRUE(LayOutAbsences(4, std::vector{Absence(12000, {3, 3, 2025}, {4, 3, 2025}, 0, 0)}));

  TFFillTemplate form(window_.get());
  form.show();
  auto* templates = form.Control<QComboBox>("CBTemplate");
  auto* selection = form.Control<QComboBox>("CBSelection");
  auto* staff = form.Control<QListWidget>("LBStaff");
  // Gives the ids in row order, so the comparisons also catch a wrong order or a duplicate.
  const auto listed = [staff] {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < staff->count(); ++i) ids.push_back(ItemObject(staff, i));
    return ids;
  };
  const std::vector<std::int64_t> everybody{1, 2, 3, 4};
  ASSERT_EQ(templates->count(), 3);
  EXPECT_EQ(listed(), everybody);
  // The whole name while it fits the list.
  EXPECT_EQ(ToCp1251(staff->item(0)->text()), FormatPersonName(0, 1, nullptr, 0));
  // Starting on the third row lets the steps tell an employee who was kept from the fallback to
  // row 0.
  staff->setCurrentRow(2);  // employee 3

  struct Step {
    std::uint32_t templateId;
    int selection;  // -1: left as it is
    bool selectionEnabled;
    std::vector<std::int64_t> listed;
    std::int64_t current;
  };
  // The steps run on one form, each from the state the last one left. Employee 3 stays current at
  // first, gives way to 2 when the list narrows to {2}, and returns only when the leave order
  // lists nobody else.
  const Step steps[] = {
      {2, -1, true, everybody, 3},
      {2, 1, true, {2}, 2},
      {2, 0, true, everybody, 2},
      {2, 1, true, {2}, 2},
      // Another document resets the choice to "Всички".
      {1, -1, false, everybody, 2},
      // The leave order lists only those with an absence marked for one.
      {3, -1, false, {3}, 3},
      {2, -1, true, everybody, 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.templateId) + "/" + std::to_string(s.selection));
    // Setting the index the combo already has emits no signal, so in a step that repeats template
    // 2 only the selection changes.
    templates->setCurrentIndex(FindItemObject(templates, s.templateId));
    if (s.selection >= 0) selection->setCurrentIndex(s.selection);
    EXPECT_EQ(selection->isEnabled(), s.selectionEnabled);
    EXPECT_EQ(form.Control<QWidget>("LSelection")->isEnabled(), s.selectionEnabled);
    if (!s.selectionEnabled) {
      // In the step for template 1 the selection stood at 1 just before, so the 0 here shows the
      // reset.
      EXPECT_EQ(selection->currentIndex(), 0);
    }
    EXPECT_EQ(listed(), s.listed);
    EXPECT_EQ(ItemObject(staff, staff->currentRow()), s.current);
  }
}

}  // namespace
