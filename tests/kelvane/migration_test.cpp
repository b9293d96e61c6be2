// The migration runner against real database files: order and names of scripts, failing scripts, the
// statement splitting, and a script whose record cannot be written.
#include "kelvane/migration.h"

#include "sqlite/sqlite_db.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

using namespace velquist;
using namespace velquist::kelvane;
namespace fs = std::filesystem;

namespace migration_test {

// Runs MigrationTool against real files in a temporary directory that is new for each test.
// Scripts are written into a migrations folder, install() prepares the sql_migration table, and
// run_migrations() applies what is pending and returns how many scripts that was. Results are read
// back through the tool or through a second connection to the same database file. Where a test
// builds a second tool on the same path, that tool sees only what the first one committed, much as
// a restarted program would.
class MigrationTest : public ::testing::Test {
 protected:
  fs::path root() const { return fs::path(tmp.path().toStdString()); }
  fs::path folder() const { return root() / "migrations"; }
  std::string db_path() const { return (root() / "test.sq3").string(); }

  void SetUp() override { fs::create_directories(folder()); }

  void write(const std::string& name, const std::string& text) {
    // Opening for output truncates, so writing the same name again replaces the script. The
    // temporary stream closes at the end of this statement, which puts the text on disk before a
    // tool reads it; binary mode keeps newlines as given.
    std::ofstream(folder() / name, std::ios::binary) << text;
  }

  // Reads through a connection of its own, so a table shows up here only if the script that
  // created it was committed.
  std::vector<std::string> tables() {
    auto db = SqliteDb::open(db_path());
    Statement st = db->prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    std::vector<std::string> out;
    while (st.step()) out.push_back(st.column_text(0));
    return out;
  }

  QTemporaryDir tmp;
};

TEST_F(MigrationTest, AppliesPendingScriptsInNumberOrderAndSkipsOtherNames) {
  // Sorted as plain text these would run 10_a, 1_a, 1_z, 2_b, because '0' sorts before '_'. The
  // expected order needs the number compared as a number, with the rest of the name deciding
  // between the two scripts numbered 1.
  write("2_b.sql", "CREATE TABLE b (x);");
  write("10_a.sql", "CREATE TABLE a10 (x);");
  write("1_z.sql", "CREATE TABLE z (x);");
  write("1_a.sql", "CREATE TABLE a (x);");
  write("readme.sql", "CREATE TABLE readme (x);");
  test::LogCapture log;
  MigrationTool tool(db_path(), folder());
  tool.install();
  std::vector<std::string> names;
  for (const auto& m : tool.find_migrations()) names.push_back(m.name());
  EXPECT_EQ(names, (std::vector<std::string>{"1_a", "1_z", "2_b", "10_a"}));
  EXPECT_EQ(tool.run_migrations(), 4);
  EXPECT_EQ(tool.find_applied_migrations(), (std::vector<std::string>{"1_a", "1_z", "2_b", "10_a"}));
  EXPECT_TRUE(log.contains("Unrecognized migration file pattern " + fs::absolute(folder() / "readme.sql").string()));
  EXPECT_TRUE(log.contains("Migration database table created as sql_migration"));

  // Installing over an existing table must keep its rows: if they were lost, the four scripts
  // would be pending again and their CREATE TABLE statements would fail.
  tool.install();
  EXPECT_EQ(tool.run_migrations(), 0);
  EXPECT_EQ(tables(), (std::vector<std::string>{"a", "a10", "b", "sql_migration", "z"}));
}

TEST_F(MigrationTest, NamesDropLeadingZerosAndARenamedFileIsANewMigration) {
  write("007-x.sql", "CREATE TABLE x (a);");
  {
    MigrationTool tool(db_path(), folder());
    tool.install();
    EXPECT_EQ(tool.run_migrations(), 1);
    EXPECT_EQ(tool.find_applied_migrations(), std::vector<std::string>{"7-x"});
  }
  // The separator is part of the recorded name, so "7_x" does not match the stored "7-x" although
  // the number is the same. The test only lists it; running it would fail, since table x already
  // exists.
  fs::rename(folder() / "007-x.sql", folder() / "7_x.sql");
  MigrationTool tool(db_path(), folder());
  tool.install();
  const auto pending = tool.find_migrations();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].name(), "7_x");
}

TEST(MigrationFileTest, ParsesOnlyMigrationNames) {
  struct Case {
    const char* file;
    bool valid;
    long long number;
    const char* comment;
    const char* name;
  };
  // The number may carry leading zeros, and both '-' and '_' separate it from the comment. Refused
  // are a further dot in the comment, an empty comment, and a name that does not start with a
  // digit.
  for (const Case& c : {Case{"001-base.sql", true, 1, "base", "1-base"}, Case{"12_add_index.sql", true, 12, "add_index", "12_add_index"},
                        Case{"000_zero.sql", true, 0, "zero", "0_zero"}, Case{"1_a.b.sql", false, 0, "", ""},
                        Case{"readme.sql", false, 0, "", ""}, Case{"1-.sql", false, 0, "", ""},
                        Case{"a1_x.sql", false, 0, "", ""}}) {
    SCOPED_TRACE(c.file);
    if (!c.valid) {
      EXPECT_THROW(MigrationFile(fs::path("/m") / c.file), std::invalid_argument);
      continue;
    }
    MigrationFile m(fs::path("/m") / c.file);
    EXPECT_EQ(m.number(), c.number);
    EXPECT_EQ(m.comment(), c.comment);
    EXPECT_EQ(m.name(), c.name);
  }
  EXPECT_LT(MigrationFile("/m/1_a.sql"), MigrationFile("/m/1_z.sql"));
  // As text "10_a" would sort before "2_z"; the number decides first.
  EXPECT_LT(MigrationFile("/m/2_z.sql"), MigrationFile("/m/10_a.sql"));
}

TEST_F(MigrationTest, AFailingScriptIsRolledBackAndRetriedOnTheNextRun) {
  write("1_a.sql", "CREATE TABLE a (x);");
  write("2_b.sql", "CREATE TABLE b (x);");
  // The first statement succeeds and the second fails, so there is work to undo when the error
  // arrives.
  write("3_c.sql", "CREATE TABLE c (x);\nINSERT INTO no_such_table VALUES (1);");
  {
    MigrationTool tool(db_path(), folder());
    tool.install();
    EXPECT_THROW(tool.run_migrations(), SqliteError);
    EXPECT_EQ(tool.find_applied_migrations(), (std::vector<std::string>{"1_a", "2_b"}));
  }
  // Table c is gone although its CREATE TABLE had run, while a and b stay: each script commits on
  // its own, and a failure undoes only the script it happened in.
  EXPECT_EQ(tables(), (std::vector<std::string>{"a", "b", "sql_migration"}));

  write("3_c.sql", "CREATE TABLE c (x);");
  MigrationTool tool(db_path(), folder());
  tool.install();
  EXPECT_EQ(tool.run_migrations(), 1);
  EXPECT_EQ(tool.find_applied_migrations(), (std::vector<std::string>{"1_a", "2_b", "3_c"}));
}

TEST_F(MigrationTest, AScriptCommitsOnlyTogetherWithItsRecord) {
  // The script succeeds but its bookkeeping row cannot be written: nothing of it may stay, or the next
  // start would run its CREATE TABLE again and fail for ever.
  write("1_a.sql", "CREATE TABLE a (x);\nDROP TABLE sql_migration;");
  {
    MigrationTool tool(db_path(), folder());
    tool.install();
    EXPECT_THROW(tool.run_migrations(), SqliteError);
  }
  // The rollback covers both statements: a is gone and the dropped sql_migration is back, so the
  // corrected script can run under the same name.
  EXPECT_EQ(tables(), std::vector<std::string>{"sql_migration"});
  write("1_a.sql", "CREATE TABLE a (x);");
  MigrationTool tool(db_path(), folder());
  tool.install();
  EXPECT_EQ(tool.run_migrations(), 1);
  EXPECT_EQ(tool.run_migrations(), 0);
}

TEST_F(MigrationTest, StatementsSplitAtSemicolonsOutsideTextsWithCommentsAndBlankLinesRemoved) {
  const std::string script =
      "CREATE TABLE t (a TEXT); -- the table\n"
      "\n"
      "-- a comment line between two statements\n"
      "INSERT INTO t VALUES ('x;y''s; 100%');\n";
  // The semicolons inside the quoted text do not split, and the doubled quote does not end that
  // text. Nothing follows the last semicolon but a newline, which yields no empty third statement.
  EXPECT_EQ(MigrationTool::split_statements(script),
            (std::vector<std::string>{"CREATE TABLE t (a TEXT)", "INSERT INTO t VALUES ('x;y''s; 100%')"}));
  write("1_t.sql", script);
  MigrationTool tool(db_path(), folder());
  tool.install();
  EXPECT_EQ(tool.run_migrations(), 1);
  tool.close();
  auto db = SqliteDb::open(db_path());
  Statement st = db->prepare("SELECT a FROM t");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.column_text(0), "x;y's; 100%") << "percent signs are kept as written";
  EXPECT_FALSE(st.step());
}

}  // namespace migration_test
