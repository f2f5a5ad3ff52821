/*
 * Drives the template dialog through its named controls and checks the record buffer, the files in
 * Blanks and the messages shown. The fixture registers a table of three templates and writes four
 * blanks whose content is their own name, so after a copy or a move the content tells where a file
 * came from. A scripted presenter collects the messages instead of a user answering them. Refused
 * saves are checked by comparing the whole buffer with a copy taken before the dialog opened.
 */
#include "personnel/records/edit_template.h"

#include <QCheckBox>
#include <QListWidget>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "shared/core/files.h"
#include "shared/records/document_template_fields.h"
#include "shared/records/registry_scope.h"
#include "shared/records/table_registry.h"
#include "shared/ui/qt_text.h"
#include "testsupport/data_folder.h"
#include "testsupport/form_testing.h"
#include "testsupport/record_file_builder.h"
#include "testsupport/scripted_presenter.h"

namespace {

using personnel::TFEditTemplate;

// Owns the data folder, the table registration, the presenter and the open dialog. Members are
// destroyed in reverse order of declaration, so the dialog goes first, while the things it uses
// still exist.
class EditTemplateTest : public ::testing::Test, public WithQtApplication {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "Blanks");
    RecordFileBuilder builder;
    // Ids 1 and 3 fall in the built-in range and 1001 lies just above it, so both sides of the
    // limit of 1000 are covered. "Main.rtf" gets a file below but no record.
    builder.Add(Template(1, "001", "Трудов договор"_cp, "Contract.rtf"));
    builder.Add(Template(3, "003", "Заповед за отпуск"_cp, "Order.rtf"));
    builder.Add(Template(1001, "101", "Моя бланка"_cp, "Mine.rtf"));
    builder.WriteTo(dir / "SmallDoc.dat");
    ASSERT_TRUE(RegisterTable(kTableDocumentTemplates, "./SmallDoc.dat"));
    for (const char* name : {"Contract.rtf", "Order.rtf", "Mine.rtf", "Main.rtf"})
      Blank(name, name);
  }
  static TestRecord Template(std::uint32_t id, std::string_view number, std::string_view title,
                             std::string_view file) {
    return TestRecord(id)
        .Text(kTemplateFieldNumber, number)
        .Text(kTemplateFieldTitle, title)
        .Text(kTemplateFieldFile, file);
  }
  void Blank(std::string_view name, std::string_view text) {
    ASSERT_TRUE(WriteWholeFile(dir / "Blanks" / name, text));
  }
  std::string BlankText(std::string_view name) {
    const auto bytes = LoadFileToGlobal(dir / "Blanks" / name);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
  }
  // Id 0 gives a zeroed buffer, the state of a new template. Other ids are read from the table
  // into a separate buffer, so a save in the dialog doesn't change the table.
  RecordBuffer Record(std::uint32_t id) {
    RecordBuffer record{};
    if (id != 0) {
      EXPECT_TRUE(TableReadOrNewRecord(kTableDocumentTemplates, id, record));
    }
    return record;
  }
  // Replaces the dialog opened before, so a reference returned by an earlier call is no longer
  // valid afterwards.
  TFEditTemplate& Open(RecordBuffer& record, bool existing) {
    form_ = std::make_unique<TFEditTemplate>(nullptr, existing, record.size(), record);
    form_->show();
    return *form_;
  }
  void Save() { ClickControl(form_.get(), "BtnSave"); }
  std::string Text(const char* name) const { return ControlTextOf(form_.get(), name); }

  ScopedDataFolder dir;
  TableRegistryScope scope_;
  ScriptedPresenter presenter;
  ScopedPresenter installed{presenter};
  std::unique_ptr<TFEditTemplate> form_;
};

TEST_F(EditTemplateTest, ANewTemplateStartsFromMainOrTheChosenSample) {
  struct Case {
    const char* name;
    bool fromSample;
    const char* expected;
  } cases[] = {{"main", false, "Main.rtf"}, {"sample", true, "Order.rtf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases save under the same name. Without this removal the second would be refused,
    // because NameTaken finds the file left by the first.
    std::filesystem::remove(dir / "Blanks" / "Leave_2.rtf");
    RecordBuffer record = Record(0);
    TFEditTemplate& form = Open(record, false);
    EXPECT_EQ(form.windowTitle(), FromCp1251("Нов шаблон"_cp));
    EXPECT_FALSE(FindControl(&form, "BtnOpen")->isEnabled());
    auto* samples = FindControl<QListWidget>(&form, "LBTemplates");
    // The three records all have a file. "Main.rtf" belongs to no record and is not offered as a
    // sample.
    EXPECT_EQ(samples->count(), 3);
    if (c.fromSample) {
      ClickControl(&form, "CBFrom");
      EXPECT_TRUE(samples->isEnabled());
      // Row 1 is the second record, id 3, whose file is "Order.rtf"; that text is expected in the
      // new file.
      samples->setCurrentRow(1);
    }
    FillControl(&form, "ECode", "102");
    FillControl(&form, "EName", "Отпуск"_cp);
    FillControl(&form, "EFile", "Leave_2.doc");
    Save();
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(presenter.MessageTexts().empty());
    EXPECT_EQ(Text("EFile"), "Leave_2.rtf");
    EXPECT_EQ(GetFieldText(record, kTemplateFieldNumber), "102");
    EXPECT_EQ(GetFieldText(record, kTemplateFieldTitle), "Отпуск"_cp.view());
    EXPECT_EQ(GetFieldText(record, kTemplateFieldFile), "Leave_2.rtf");
    EXPECT_EQ(BlankText("Leave_2.rtf"), c.expected);
  }
}

// Every case must end in exactly one message, an open dialog and an unchanged record. The two
// clash cases are caught in different places: "contract.rtf" matches a record's file name without
// regard to case, "Main.rtf" matches just a file in the folder.
TEST_F(EditTemplateTest, BadNamesAreRefusedAndTheDialogStaysOpen) {
  struct Case {
    const char* name;
    const char* title;
    const char* file;
    bool sample;
    const char* message;
  } cases[] = {
      {"no name", "", "New.rtf", false, "Невалидно име на шаблон"},
      {"no file", "Бланка", "", false, "Невалидно име на файл"},
      {"leading dot", "Бланка", ".rtf", false, "Невалидно име на файл"},
      {"cyrillic", "Бланка", "Договор.rtf", false, "Невалидно име на файл"},
      {"blank", "Бланка", "My doc.rtf", false, "Невалидно име на файл"},
      {"slash", "Бланка", "../x.rtf", false, "Невалидно име на файл"},
      {"no sample", "Бланка", "New.rtf", true, "Не е избран образец"},
      // The name of another template's file, or of a file in Blanks.
      {"other record", "Бланка", "contract.rtf", false,
       "Невалидно име на файл\r\nФайл с това име вече съществува."},
      {"existing file", "Бланка", "Main.rtf", false,
       "Невалидно име на файл\r\nФайл с това име вече съществува."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter.Clear();
    RecordBuffer record = Record(0);
    const RecordBuffer before = record;
    TFEditTemplate& form = Open(record, false);
    // Ticking the box enables the list but picks no row, which is what the sample check refuses.
    if (c.sample) ClickControl(&form, "CBFrom");
    // The table's texts are plain UTF-8 literals, while the controls and messages work in code
    // page 1251, hence the conversion here and on the expected message.
    FillControl(&form, "EName", cp1251::FromUtf8(c.title));
    FillControl(&form, "EFile", cp1251::FromUtf8(c.file));
    Save();
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(presenter.MessageTexts().size(), 1u);
    EXPECT_EQ(presenter.MessageTexts()[0], cp1251::FromUtf8(c.message));
    EXPECT_EQ(record, before);
  }
  // The files whose names were asked for must still hold their own content.
  EXPECT_EQ(BlankText("Contract.rtf"), "Contract.rtf");
  EXPECT_EQ(BlankText("Main.rtf"), "Main.rtf");
}

// Id 3 is below the limit, so saving skips the file step. The name is still written back:
// "Order.rtf" loses its ending and gets it again, which gives the same text.
TEST_F(EditTemplateTest, ABuiltInTemplateKeepsItsFile) {
  RecordBuffer record = Record(3);
  TFEditTemplate& form = Open(record, true);
  EXPECT_EQ(form.windowTitle(), FromCp1251("Редактиране на шаблон"_cp));
  EXPECT_FALSE(FindControl(&form, "CBFrom")->isEnabled());
  EXPECT_FALSE(FindControl(&form, "EFile")->isEnabled());
  EXPECT_TRUE(FindControl(&form, "BtnOpen")->isEnabled());
  FillControl(&form, "ECode", "033");
  FillControl(&form, "EName", "Заповед"_cp);
  Save();
  ASSERT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(GetFieldText(record, kTemplateFieldNumber), "033");
  EXPECT_EQ(GetFieldText(record, kTemplateFieldFile), "Order.rtf");
  EXPECT_EQ(BlankText("Order.rtf"), "Order.rtf");
}

TEST_F(EditTemplateTest, ARenamedUserTemplateTakesItsFileAlong) {
  RecordBuffer record = Record(1001);
  TFEditTemplate& form = Open(record, true);
  FillControl(&form, "EFile", "Mine_2");
  Save();
  ASSERT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(GetFieldText(record, kTemplateFieldFile), "Mine_2.rtf");
  // The content "Mine.rtf" proves the old file was moved; a fresh blank would read "Main.rtf".
  EXPECT_EQ(BlankText("Mine_2.rtf"), "Mine.rtf");
  EXPECT_FALSE(FileExists(dir / "Blanks" / "Mine.rtf"));

  // Its own unchanged name is no clash.
  RecordBuffer again = Record(1001);
  // The table still says "Mine.rtf", as the first save changed just its buffer, yet that file has
  // moved away. The dialog therefore opens with the file already missing, and saving makes a new
  // copy of "Main.rtf" under the unchanged name.
  TFEditTemplate& same = Open(again, true);
  FillControl(&same, "EName", "Друга"_cp);
  Save();
  EXPECT_EQ(same.result(), QDialog::Accepted);
}

// With "Main.rtf" gone the copy can't read its source and reports EIO. That is no name clash, so
// the general message appears, and neither the record nor the folder gains anything.
TEST_F(EditTemplateTest, AFailedCopyKeepsTheDialogOpen) {
  std::filesystem::remove(dir / "Blanks" / "Main.rtf");
  RecordBuffer record = Record(0);
  const RecordBuffer before = record;
  TFEditTemplate& form = Open(record, false);
  FillControl(&form, "EName", "Бланка"_cp);
  FillControl(&form, "EFile", "New");
  Save();
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(presenter.MessageTexts(), std::vector<std::string>{"Грешка"_cp});
  EXPECT_EQ(record, before);
  EXPECT_FALSE(FileExists(dir / "Blanks" / "New.rtf"));
}

}  // namespace
