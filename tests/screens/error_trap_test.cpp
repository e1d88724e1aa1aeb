// The whole program, from start-up, meeting what the user cannot mend from
// the keyboard: a data file held by another program, a disk that fills, an
// exception that nothing expected. Each ends in the error trap's message and
// exit status 1.

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/run.h"
#include "store/fault_injection.h"
#include "store/keyed_files.h"
#include "store/settings.h"
#include "support/lock_holder.h"
#include "support/temp_folder.h"
#include "ui/scripted_console.h"

namespace tarven {
namespace {

class ErrorTrap : public testing::Test {
 protected:
  ErrorTrap() {
    store::createKeyedFiles(folder.path());
    store::SettingsFiles settings(folder.path());
    store::CompanyData data;
    data.companyName = "ACME";
    data.defaultLaborRate = 14.5;
    settings.saveCompanyData(data);
    settings.saveCompanyAddress({"ACME", "555-1212", "1 MAIN ST", "SPRINGFIELD"});
  }
  ~ErrorTrap() override {
    store::testing::clearWriteFault();
    store::testing::setLockWait(5000);
  }

  // Runs the program to its end; its exit status.
  int runProgram() { return runTarven(console, RunSettings{folder.path(), ""}, farewell); }

  // Choice 8, then a new master item typed in whole and saved.
  void addAMasterItem() { console.type("8<Enter>777<Enter>Lumber<Enter><Enter><Enter><Enter><Enter><Enter><Enter>"); }

  std::string message() const { return console.text(21, 26, 55); }

  testing_support::TempFolder folder;
  ui::ScriptedConsole console;
  std::string farewell;  // the cause, in words, for standard error
};

TEST_F(ErrorTrap, AFileHeldByAnotherProgramPastTheWaitIsError75) {
  store::testing::setLockWait(50);
  std::optional<testing_support::LockHolder> holder;
  // The files open at start-up; the other program takes the master file once
  // the menu is up.
  console.then([&] { holder.emplace(folder / "TRVNMAST.DAT"); });
  addAMasterItem();
  console.type("<Enter>");
  EXPECT_EQ(runProgram(), 1);
  EXPECT_EQ(message(), "ERROR  75 HAS OCCURRED!       ");
  EXPECT_EQ(farewell, "TRVNMAST.DAT: reading failed: in use by another program (status 85)");
}

TEST_F(ErrorTrap, ADiskThatFillsDuringACommitIsDiskFull) {
  // The fault begins with the menu: the master item's save is the first write.
  // Its journal is written and flushed; the disk fills later in the commit,
  // where SQLite itself does not pass the system's error number on.
  console.then([&] { store::testing::failSystemCallsWith(ENOSPC, 5); });
  addAMasterItem();
  console.type("<Enter>");
  EXPECT_EQ(runProgram(), 1);
  EXPECT_EQ(message(), "DISK FULL ERROR!              ");
  EXPECT_EQ(farewell, "TRVNMAST.DAT: adding a record failed: the disk is full (status 18)");
}

// A console that fails once, at a given key, as a library might fail in the
// middle of a screen.
class FailingConsole : public ui::ScriptedConsole {
 public:
  explicit FailingConsole(int failingKey) : keysLeft_(failingKey) {}
  ui::Key waitKey() override {
    if (--keysLeft_ == 0) throw std::runtime_error("unexpected");
    return ScriptedConsole::waitKey();
  }

 private:
  int keysLeft_;
};

TEST_F(ErrorTrap, AnUnexpectedExceptionEndsWithStatusOneNeverZero) {
  // On the first key of the menu, of master maintenance, of its item form.
  for (const int failingKey : {1, 3, 8}) {
    SCOPED_TRACE("failing at key " + std::to_string(failingKey));
    FailingConsole failing(failingKey);
    failing.type("8<Enter>777<Enter>Lumber<Enter><Enter><Enter><Enter><Enter><Enter><Enter><F10>12<Enter>");
    std::string farewell;
    EXPECT_EQ(runTarven(failing, RunSettings{folder.path(), ""}, farewell), 1);
    EXPECT_EQ(failing.text(21, 26, 55), "ERROR  5 HAS OCCURRED!        ");
  }
}

}  // namespace
}  // namespace tarven
