/*
 * Drives the user-field dialogs through scripted answers and checks the staff table, its file and
 * the dialog results afterwards. An answer must be queued before the click that opens the form or
 * message it is for. Where a test loops over cases on one company, fields kept by an earlier case
 * are still there in the next. Another copy of the program is played by a child process that
 * writes to the same directory while the dialog is open.
 */
#include "personnel/records/user_fields.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "personnel/records/staff_window_fixture.h"
#include "platform/numtext.h"
#include "shared/records/codec.h"
#include "shared/records/staff_fields.h"
#include "shared/ui/form.h"
#include "testsupport/child_process.h"

namespace {

using personnel::StaffUserFields;
using personnel::TFUserField;

class UserFieldsTest : public StaffWindowTest {
 protected:
  // Answers the next TFUserField with the name, code name and value type.
  void AnswerUserField(std::string_view name, std::string_view code, int type) {
    // The texts are copied into the lambda because it runs later, when the next form opens, and
    // the views may no longer be valid by then.
    presenter.AnswerForm([name = std::string(name), code = std::string(code), type](QDialog& d) {
      FillControl(&d, "EditName", name);
      FillControl(&d, "EditCode", code);
      auto* types = FindControl<QComboBox>(&d, "CmbDataType");
      types->setCurrentIndex(FindItemObject(types, type));
      ClickControl(&d, "BtnOk");
    });
  }
  // The sample company with one user field, "Ръст" (20000), stored.
  void StartWithHeightField(ColumnDescriptor& height) {
    StartSampleCompany(6);
    RunFields([this](QDialog& form) {
      AnswerUserField("Ръст"_cp, "РЪСТ"_cp, 10);
      ClickControl(&form, "BtnNew");
      ClickControl(&form, "BtnSave");
    });
    // The descriptor is read back from the table so that `height` carries the tag given at the
    // save; the tests with another copy build their versions from it.
    ASSERT_TRUE(TableGetColumn(kTableStaff, FieldTag(20000), height));
  }
  // Runs "Потребителски полета..." with the script.
  void RunFields(std::function<void(QDialog&)> script) {
    // What earlier steps queued or showed is dropped, so messages counted after a run belong to
    // that run.
    presenter.Clear();
    presenter.AnswerForm(std::move(script));
    Choose("NFields");
  }
  static std::vector<std::pair<int, std::string>> TagsAndNames() {
    std::vector<std::pair<int, std::string>> fields;
    for (const ColumnDescriptor& field : StaffUserFields())
      fields.emplace_back(field.Tag().Number(), field.Caption());
    return fields;
  }
  // Gives every employee a value of the user field.
  static void FillEveryEmployee(FieldTag tag, std::string_view value) {
    for (int n = 0; n < TableRecordCount(kTableStaff); ++n) {
      RecordBuffer record{};
      ASSERT_TRUE(TableReadRecord(kTableStaff, TableRecordIdAt(kTableStaff, n), record));
      ASSERT_TRUE(SetFieldText(record, tag, value, kRecordBufferSize));
      ASSERT_TRUE(TableReplaceRecord(kTableStaff, record));
    }
  }
  static int EmployeesWith(FieldTag tag) {
    int count = 0;
    for (int n = 0; n < TableRecordCount(kTableStaff); ++n)
      if (!TableGetFieldText(kTableStaff, TableRecordIdAt(kTableStaff, n), tag).empty()) ++count;
    return count;
  }
  // The staff table as its file holds it.
  static std::vector<std::pair<int, std::string>> StoredTagsAndNames() {
    // A second container opened on the path reads the file itself, so a change that reached only
    // the program's own table would show up as a difference.
    TableDataContainer file;
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_TRUE(file.Open(FindTable(kTableStaff)->Path()));
    std::vector<std::pair<int, std::string>> fields;
    ColumnDescriptor column;
    for (int n = 0; file.GetColumnAt(n, column); ++n)
      if (column.Tag() >= kStaffFieldFirstUserColumn)
        fields.emplace_back(column.Tag().Number(), column.Caption());
    return fields;
  }
};

// A tag is given at the save, not when the field is added to the list, and the program's table and
// the file must agree on it.
TEST_F(UserFieldsTest, NewFieldsTakeTheFirstFreeTagsFrom20000) {
  StartSampleCompany(6);
  ASSERT_TRUE(StaffUserFields().empty());
  RunFields([this](QDialog& form) {
    AnswerUserField("Ръст"_cp, "РЪСТ"_cp, 10);
    ClickControl(&form, "BtnNew");
    AnswerUserField("Постъпил"_cp, "ДАТА"_cp, 31);
    ClickControl(&form, "BtnNew");
    auto* list = FindControl<QListWidget>(&form, "LBFields");
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 1);
    SaveScreenshot(form, "staff-user-fields.png");
    ClickControl(&form, "BtnSave");
    EXPECT_EQ(form.result(), QDialog::Accepted);
  });
  const std::vector<std::pair<int, std::string>> two = {{20000, "Ръст"_cp}, {20001, "Постъпил"_cp}};
  EXPECT_EQ(TagsAndNames(), two);
  EXPECT_EQ(StoredTagsAndNames(), two);
  EXPECT_EQ(GetColumnType(kTableStaff, FieldTag(20000)), 10);
  EXPECT_EQ(GetColumnType(kTableStaff, FieldTag(20001)), 31);

  // The first deleted and a new one added in the same session: the new one
  // takes the freed tag.
  RunFields([this](QDialog& form) {
    FindControl<QListWidget>(&form, "LBFields")->setCurrentRow(0);
    presenter.AnswerMessage(IDOK);
    ClickControl(&form, "BtnDelete");
    AnswerUserField("Тегло"_cp, "ТЕГЛО"_cp, 12);
    ClickControl(&form, "BtnNew");
    ClickControl(&form, "BtnSave");
  });
  // The order is that of the columns, not of the tags: 20001 was left after the deletion, and the
  // new field was appended with the freed 20000.
  EXPECT_EQ(TagsAndNames(), (std::vector<std::pair<int, std::string>>{{20001, "Постъпил"_cp},
                                                                      {20000, "Тегло"_cp}}));
}

// Another copy of the program renames a field and adds one while this
// copy's dialog is open; this copy adds a field of its own and saves: the
// other copy's name and field stay, and this copy's field takes the next
// free tag.
TEST_F(UserFieldsTest, AnotherCopysRenameAndNewFieldSurviveThisCopysSave) {
  ColumnDescriptor height;
  StartWithHeightField(height);
  // The descriptor travels on the command line as hex, two digits a byte, so 62 bytes make 124
  // digits. The child has ended before the function returns, so its write is complete before this
  // copy goes on.
  const auto otherStores = [this](const char* what, const ColumnDescriptor& field) {
    std::string hex;
    for (const std::uint8_t b : field.bytes) hex += StrPrintf("%02x", b);
    ChildProcess other(
        {DataWriterProgram().string(), "user-field", dir.path().string(), what, hex});
    const std::string said = other.ReadLine().value_or("");
    EXPECT_EQ(other.Wait(), 0);
    return said;
  };
  RunFields([&](QDialog& form) {
    ColumnDescriptor renamed = height;
    renamed.SetCaption("Височина"_cp);
    EXPECT_EQ(otherStores("replace", renamed), "ok 20000");
    ColumnDescriptor weight = height;
    // Without a tag the descriptor is added as a new column instead of replacing 20000, and gets
    // the next free tag, 20001.
    weight.SetTag(kNoField);
    weight.SetCodeName("ТЕГЛО"_cp);
    weight.SetCaption("Тегло"_cp);
    EXPECT_EQ(otherStores("add", weight), "ok 20001");
    // This copy edits no stored field. Its bytes for 20000 equal its snapshot, so the save does
    // not write them and "Височина" stays, while the new field finds 20000 and 20001 taken.
    AnswerUserField("Постъпил"_cp, "ДАТА"_cp, 31);
    ClickControl(&form, "BtnNew");
    ClickControl(&form, "BtnSave");
    EXPECT_EQ(form.result(), QDialog::Accepted);
  });
  const std::vector<std::pair<int, std::string>> three = {
      {20000, "Височина"_cp}, {20001, "Тегло"_cp}, {20002, "Постъпил"_cp}};
  EXPECT_EQ(StoredTagsAndNames(), three);
  EXPECT_EQ(TagsAndNames(), three);
}

// Deleting in the dialog must not touch the records; only the save does. Each case adds its own
// field, gives it a value in all employees and then counts the employees that still have one.
TEST_F(UserFieldsTest, ADeletedFieldLeavesEveryEmployeeOnlyWhenSaved) {
  struct Case {
    const char* what;
    int answer;  // to the question
    bool save;   // "Запиши" or "Отказ"
    bool removed;
  };
  const Case cases[] = {
      {"deleted and saved", IDOK, true, true},
      {"the question refused", IDCANCEL, true, false},
      {"deleted, then Отказ", IDOK, false, false},
  };
  StartSampleCompany(6);
  const int employees = TableRecordCount(kTableStaff);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColumnDescriptor field = ColumnDescriptor::Make(kNoField, 0, 0, "ЦВЯТ"_cp, "Цвят"_cp);
    // The call writes the assigned tag into `field`, which the rest of the case uses to find it.
    ASSERT_TRUE(TableAddUserColumn(kTableStaff, field, kStaffFieldFirstUserColumn, kNoField));
    FillEveryEmployee(field.Tag(), "син"_cp);
    ASSERT_EQ(EmployeesWith(field.Tag()), employees);
    // The count is taken anew because kept fields pile up: the second case has 1 field and keeps
    // it, so the third has 2.
    const std::size_t fields = StaffUserFields().size();
    std::vector<std::string> question;
    RunFields([&](QDialog& form) {
      auto* list = FindControl<QListWidget>(&form, "LBFields");
      // Fields left by earlier cases have the same name, so the row is found by tag.
      const int row = FindItemObject(list, field.Tag().Number());
      ASSERT_GE(row, 0);
      list->setCurrentRow(row);
      presenter.AnswerMessage(c.answer);
      ClickControl(&form, "BtnDelete");
      question = presenter.MessageTexts();
      // The row leaves the list as soon as the question is confirmed, whichever button ends the
      // dialog later.
      EXPECT_EQ(FindItemObject(list, field.Tag().Number()) < 0, c.answer == IDOK);
      ClickControl(&form, c.save ? "BtnSave" : "BtnCancel");
    });
    ASSERT_EQ(question.size(), 1u);
    EXPECT_EQ(
        question[0],
        "Полето \"Цвят\" ще бъде изтрито от списъка.\r\nЗаедно с това се изтриват и "
        "данните,\r\nсвързани с него (ако има такива).\r\nИскате ли да продължите ?"_cp.view());
    EXPECT_EQ(EmployeesWith(field.Tag()), c.removed ? 0 : employees);
    EXPECT_EQ(StaffUserFields().size(), c.removed ? fields - 1 : fields);
    // The file says the same.
    TableDataContainer file;
    ASSERT_TRUE(file.Open(FindTable(kTableStaff)->Path()));
    ColumnDescriptor stored;
    EXPECT_EQ(file.GetColumn(field.Tag(), stored), !c.removed);
  }
}

// The result follows what was written, not the button: "Запиши" with nothing to store ends like a
// cancel.
TEST_F(UserFieldsTest, TheDialogEndsWithOkOnlyWhenTheFileChanged) {
  StartSampleCompany(6);
  ColumnDescriptor field = ColumnDescriptor::Make(kNoField, 0, 0, "ЦВЯТ"_cp, "Цвят"_cp);
  ASSERT_TRUE(TableAddUserColumn(kTableStaff, field, kStaffFieldFirstUserColumn, kNoField));
  struct Case {
    const char* what;
    std::function<void(QDialog&)> edit;
    bool changed;
  };
  const Case cases[] = {
      {"nothing done", [](QDialog&) {}, false},
      {"the same name again",
       [this](QDialog& form) {
         // The edit dialog ends with OK here, but the bytes come out the same as in the snapshot,
         // so the save writes nothing.
         AnswerUserField("Цвят"_cp, "ЦВЯТ"_cp, 0);
         ClickControl(&form, "BtnEdit");
       },
       false},
      {"a new name",
       [this](QDialog& form) {
         AnswerUserField("  Цвят на очите "_cp, "ОЧИ"_cp, 0);
         ClickControl(&form, "BtnEdit");
         EXPECT_EQ(ToCp1251(FindControl<QListWidget>(&form, "LBFields")->item(0)->text()),
                   "Цвят на очите"_cp.view());
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // -1 is neither dialog result, so a script that never ran fails the check.
    int result = -1;
    RunFields([&](QDialog& form) {
      c.edit(form);
      ClickControl(&form, "BtnSave");
      result = form.result();
    });
    EXPECT_EQ(result, c.changed ? QDialog::Accepted : QDialog::Rejected);
  }
  ColumnDescriptor stored;
  ASSERT_TRUE(TableGetColumn(kTableStaff, field.Tag(), stored));
  EXPECT_EQ(stored.Caption(), "Цвят на очите"_cp.view());
  EXPECT_EQ(stored.CodeName(), "ОЧИ"_cp.view());
}

// The longest texts, 32 and 16 bytes, must fit whole with a zero after them, and a refused form
// must leave the descriptor as it was.
TEST_F(UserFieldsTest, TheNameAndTheCodeNameFillTheirBytesAndMayNotBeEmpty) {
  const std::string name32(32, 'N');
  const std::string code16(16, 'C');
  struct Case {
    std::string name, code;
    int type;
    bool accepted;
    const char* focus;  // the edit that keeps the focus after a refusal
  };
  // Blanks, tabs included, count as empty. The name is checked before the code.
  const Case cases[] = {
      {name32, code16, 12, true, ""},
      {std::string("Ръст"_cp.view()), std::string("Р"_cp.view()), 31, true, ""},
      {" \t ", code16, 0, false, "EditName"},
      {std::string("Ръст"_cp.view()), "   ", 0, false, "EditCode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "/" + c.code);
    ColumnDescriptor field;
    // The filler is not zero, so a byte after the text that the dialog did not clear shows up in
    // the checks below.
    field.bytes.fill(0xEE);
    field.SetTag(FieldTag(20003));
    field.SetValueType(0);
    const ColumnDescriptor before = field;
    TFUserField form(nullptr, field);
    form.show();
    presenter.Clear();
    FillControl(&form, "EditName", c.name);
    FillControl(&form, "EditCode", c.code);
    form.CmbDataType->setCurrentIndex(FindItemObject(form.CmbDataType, c.type));
    ClickControl(&form, "BtnOk");
    EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(presenter.MessageTexts(),
                std::vector<std::string>{std::string("Непълни данни!"_cp.view())});
      EXPECT_EQ(form.focusWidget(), FindControl<QWidget>(&form, c.focus));
      EXPECT_EQ(field.bytes, before.bytes);
      continue;
    }
    EXPECT_EQ(field.Tag().Number(), 20003);
    EXPECT_EQ(field.ValueType(), c.type);
    // The offsets are plain numbers here, so a change of the layout constants would break the
    // test.
    std::string name(reinterpret_cast<const char*>(&field.bytes[29]), c.name.size());
    EXPECT_EQ(name, c.name);
    // For "Ръст", 4 bytes, the bytes 33 to 61 must be zero; for the name of 32 only byte 61 is
    // left.
    for (std::size_t at = 29 + c.name.size(); at < 62; ++at) EXPECT_EQ(field.bytes[at], 0) << at;
    std::string code(reinterpret_cast<const char*>(&field.bytes[12]), c.code.size());
    EXPECT_EQ(code, c.code);
    for (std::size_t at = 12 + c.code.size(); at < 29; ++at) EXPECT_EQ(field.bytes[at], 0) << at;
  }
}

TEST_F(UserFieldsTest, TheDataTypesAreOfferedInTheirOrder) {
  // The field has type 31, so the second item, row 1, must be chosen when the dialog opens.
  ColumnDescriptor field = ColumnDescriptor::Make(FieldTag(20000), 31, 0, "Д"_cp, "Дата"_cp);
  TFUserField form(nullptr, field);
  std::vector<std::pair<std::string, int>> items;
  for (int i = 0; i < form.CmbDataType->count(); ++i)
    items.emplace_back(ToCp1251(form.CmbDataType->itemText(i)),
                       int(ItemObject(form.CmbDataType, i)));
  EXPECT_EQ(items, (std::vector<std::pair<std::string, int>>{{"Произволен текст"_cp, 0},
                                                             {"Дата"_cp, 31},
                                                             {"Цяло число"_cp, 10},
                                                             {"Дробно число (за суми)"_cp, 12}}));
  EXPECT_EQ(form.CmbDataType->currentIndex(), 1);
  EXPECT_EQ(form.EditName->maxLength(), 32);
  EXPECT_EQ(form.EditCode->maxLength(), 16);
}

// A new user adds a field and finds it in the view "Потребителски полета"
// after the program started again.
TEST_F(UserFieldsTest, ANewFieldIsShownInItsViewAfterARestart) {
  StartSampleCompany(6);
  RunFields([this](QDialog& form) {
    AnswerUserField("Любимо ястие"_cp, "ЯСТИЕ"_cp, 0);
    ClickControl(&form, "BtnNew");
    ClickControl(&form, "BtnSave");
  });
  const std::uint32_t id = TableRecordIdAt(kTableStaff, 0);
  RecordBuffer record{};
  ASSERT_TRUE(TableReadRecord(kTableStaff, id, record));
  ASSERT_TRUE(SetFieldText(record, FieldTag(20000), "баница"_cp, kRecordBufferSize));
  ASSERT_TRUE(TableReplaceRecord(kTableStaff, record));

  // The window goes before the tables it shows are closed; then the program starts again and must
  // read the field and its value from the files.
  window_->FormClose();
  window_.reset();
  CloseAllTables();
  FreeTableEvents();
  ASSERT_TRUE(StartAsTheProgram());
  Choose("NForm5");
  // The column is looked up by tag. Row 0 of the grid holds the headings.
  const int col = ColumnOf(FieldTag(20000));
  ASSERT_GT(col, 0);
  EXPECT_EQ(window_->Grid()->Cell(col, 0), "Любимо ястие"_cp.view());
  EXPECT_EQ(window_->Grid()->Cell(col, RowOf(id)), "баница"_cp.view());
  SaveScreenshot(*window_, "staff-user-field-view.png");
}

// Another copy changes or removes the field while this copy's user edits
// its code name: the parts each changed are both stored; an edit of a field
// gone is not stored, and told.
class UserFieldEditTest : public UserFieldsTest {
 protected:
  // `other` is the writer's command, "replace" or "remove", and `told` says whether this copy must
  // show a message on saving. The descriptor sent has a new name, while this copy enters the name
  // and type as its dialog showed them and changes only the code, so a replacement meets the edit
  // in another part of the field.
  void EditBesideAnotherCopy(const char* other, bool told) {
    ColumnDescriptor height;
    StartWithHeightField(height);
    RunFields([&](QDialog& form) {
      ColumnDescriptor renamed = height;
      renamed.SetCaption("Височина"_cp);
      std::string hex;
      for (const std::uint8_t b : renamed.bytes) hex += StrPrintf("%02x", b);
      ChildProcess writer(
          {DataWriterProgram().string(), "user-field", dir.path().string(), other, hex});
      EXPECT_EQ(writer.ReadLine().value_or(""), "ok 20000");
      EXPECT_EQ(writer.Wait(), 0);
      FindControl<QListWidget>(&form, "LBFields")->setCurrentRow(0);
      AnswerUserField("Ръст"_cp, "РЪСТ2"_cp, 10);
      ClickControl(&form, "BtnEdit");
      if (told) presenter.AnswerMessage(IDOK);
      ClickControl(&form, "BtnSave");
    });
    std::size_t messages = 0;
    // The presenter records other things shown as well, so the messages are picked out by kind.
    for (const auto& shown : presenter.shown())
      if (shown.kind == ScriptedPresenter::Kind::Message) ++messages;
    EXPECT_EQ(messages, told ? 1u : 0u);
  }
};

// One stored descriptor ends up with the name from the other copy and the code from this one.
TEST_F(UserFieldEditTest, BothCopiesPartsOfAFieldAreStored) {
  EditBesideAnotherCopy("replace", false);
  EXPECT_EQ(StoredTagsAndNames(),
            (std::vector<std::pair<int, std::string>>{{20000, "Височина"_cp}}));
  ColumnDescriptor stored;
  ASSERT_TRUE(TableGetColumn(kTableStaff, FieldTag(20000), stored));
  EXPECT_EQ(stored.CodeName(), "РЪСТ2"_cp.view());
}

// Saving the edit must not bring the removed field back; the user gets one message and the file
// stays without it.
TEST_F(UserFieldEditTest, AnEditOfAFieldAnotherCopyRemovedIsNotStoredAndTold) {
  EditBesideAnotherCopy("remove", true);
  EXPECT_TRUE(StoredTagsAndNames().empty());
}

}  // namespace
