#include "personnel/records/fill_template_form.h"

#include <QComboBox>
#include <QListWidget>

#include "personnel/records/staff_window_fixture.h"
#include "platform/codepage.h"
#include "shared/records/document_template_fields.h"
#include "shared/records/staff_fields.h"
#include "shared/records/table_registry.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/readers.h"
#include "testsupport/scripted_presenter.h"
#include "testsupport/started_programs.h"
#include "testsupport/temp_dir.h"

namespace {

using personnel::TFFillTemplate;

class FillTemplateFormTest : public StaffWindowTest {
 protected:
  void SetUp() override {
    StaffWindowTest::SetUp();
    programs.WriteRecorder(writer);
    std::filesystem::create_directories(dir / "Blanks");
    WriteFileText(dir / "Blanks" / "Contract.rtf",
                  "{\\rtf1{\\info{\\creatim\\yr2024}}\\paperw11906 <ГОД_ОТП>|<ДРУГО>\\par }"_cp);
  }

  StartedPrograms programs{dir.path()};
  std::filesystem::path writer = dir / "writer";
};

TEST_F(FillTemplateFormTest, AContractOfASampleEmployeeIsFilledAndOpened) {
  StartSampleCompany(3);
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
  SetFieldText(record, kTemplateFieldFile, "../Blanks/Contract.rtf", record.size());
  ASSERT_TRUE(TableUpdateRecord(kTableDocumentTemplates, record));
  TFFillTemplate form(window_.get());
  EXPECT_EQ(form.Control<QComboBox>("CBTemplate")->count(), 0);
}

}  // namespace
