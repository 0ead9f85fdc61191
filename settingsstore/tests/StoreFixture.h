#pragma once
// A fresh settings database per test, built from the schema script, with the
// store opened on it and a second connection to look at the rows directly.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/DbSQLite.h"
#include "settingsstore/SettingDBManagement.h"
#include "settingsstore/SettingsSchema.h"

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "settingsstore_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = (dir_ / "FSDB.db").string();
    const platform::Result created = CreateSettingsDatabase(path_);
    ASSERT_TRUE(created.ok()) << created.error();
    store_.SetNotifier([this](const std::string& message) { notices_.push_back(message); });
    ASSERT_TRUE(store_.OpenDatabase(path_));
    ASSERT_TRUE(peek_.Open(path_));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Rows of a query on the second connection, NULL as "".
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    EXPECT_TRUE(peek_.ExecuteWithRows(sql, rows)) << sql << ": " << peek_.GetLastError();
    return rows;
  }
  // The first column of every row.
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> out;
    for (const auto& row : Rows(sql)) out.push_back(row.empty() ? std::string() : row[0]);
    return out;
  }
  std::string One(const std::string& sql) {
    const auto rows = Rows(sql);
    return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
  }
  void Run(const std::string& sql) { ASSERT_TRUE(peek_.ExecuteDirect(sql)) << sql << ": " << peek_.GetLastError(); }

  // Makes every insert of `value` into table.column fail, to see a failing
  // statement's effect on an operation.
  void RefuseInsert(const std::string& table, const std::string& column, const std::string& value) {
    Run("CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table + " WHEN NEW." + column + " = '" + value +
        "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }

  std::filesystem::path dir_;
  std::string path_;
  CSettingDBManagement store_;
  CDbSQLite peek_;
  std::vector<std::string> notices_;
};

using Strings = std::vector<std::string>;
