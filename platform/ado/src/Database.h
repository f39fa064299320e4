// The SQLite side of the data-access objects: one open file shared by a connection and
// the recordsets it made, statements prepared one at a time with the Jet points
// translated, and values in the shapes the objects hand out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "com/variant.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ado {

// One stored value as the file holds it.
struct Value {
    enum Kind { Null, Integer, Real, Text } kind = Null;
    int64_t integer = 0;
    double real = 0;
    std::u16string text;

    // VT_NULL, VT_I4 (VT_R8 when it does not fit 32 bits), VT_R8 or VT_BSTR.
    [[nodiscard]] HRESULT ToVariant(VARIANT* out) const;
};

// The rows a statement gave, kept compactly: a result of thousands of rows is read once
// and then walked, so its values sit in one array of fixed-size cells and all its texts in
// one store, instead of an array and a string of their own for every row and value.
class ResultSet {
public:
    explicit ResultSet(size_t columns = 0) : columns_(columns) {}

    size_t Columns() const { return columns_; }
    size_t Rows() const { return rows_; }

    // Appends a row whose values are all NULL; its index. Values are set on the last row
    // only, so that the texts of later rows always lie after those of earlier ones.
    size_t AddRow();
    void SetInteger(size_t column, int64_t v);
    void SetReal(size_t column, double v);
    void SetText(size_t column, const char16_t* text, size_t length);
    // Appends a copy of a row of another result of as many columns; its index.
    size_t AppendRow(const ResultSet& from, size_t row);
    // Drops the rows from the given index on, and their texts.
    void Truncate(size_t rows);

    // VT_NULL, VT_I4 (VT_R8 when it does not fit 32 bits), VT_R8 or VT_BSTR, made straight
    // from the stored cell.
    [[nodiscard]] HRESULT ToVariant(size_t row, size_t column, VARIANT* out) const;

private:
    struct Cell {
        Value::Kind kind = Value::Null;
        uint32_t length = 0;  // of a text, in UTF-16 units
        union {
            int64_t integer;
            double real;
            size_t offset;  // of a text in the store
        } u{0};
    };
    Cell& last(size_t column) { return cells_[(rows_ - 1) * columns_ + column]; }
    const Cell& cell(size_t row, size_t column) const { return cells_[row * columns_ + column]; }

    size_t columns_ = 0;
    size_t rows_ = 0;
    std::vector<Cell> cells_;
    std::u16string text_;
};

// How a column was declared, by SQLite's own rules for a declared type.
enum class ColumnType { Integer, Real, Text, Other };

struct Column {
    std::u16string name;
    ColumnType type = ColumnType::Other;
    std::string table;   // the table the column comes from; empty for an expression
    std::string origin;  // its name in that table
};

// A prepared statement; finalized with the object.
class Statement {
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* s) : stmt_(s) {}
    ~Statement();
    Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

class Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file; never creates one. E_FAIL when it is missing or is not a
    // database.
    [[nodiscard]] static HRESULT Open(std::u16string_view path, bool readOnly, std::shared_ptr<Database>* out);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    bool ReadOnly() const { return readOnly_; }

    // One statement: "DELETE * FROM" read as "DELETE FROM"; anything after the statement
    // but blanks is refused (DB_E_ERRORSINCOMMAND).
    [[nodiscard]] HRESULT Prepare(std::u16string_view sql, Statement* out);
    // Binds the values in order to the statement's markers; DB_E_PARAMNOTOPTIONAL when
    // their numbers differ.
    [[nodiscard]] HRESULT Bind(const Statement& s, const std::vector<CComVariant>& values);
    // Steps the statement to its end, collecting rows when asked; *changes the rows a
    // write touched. Rows go after those *rows holds already, which must have as many
    // columns or none; a failing step leaves the rows before it.
    [[nodiscard]] HRESULT Run(const Statement& s, ResultSet* rows, long* changes);
    std::vector<Column> ColumnsOf(const Statement& s) const;
    int64_t LastInsertRowid() const;

    [[nodiscard]] HRESULT Begin();
    // XACT_E_ABORTED, and the transaction ended, when the library rolled it back itself.
    [[nodiscard]] HRESULT Commit();
    // S_OK also when the library rolled the transaction back itself.
    [[nodiscard]] HRESULT Rollback();
    int TransactionLevel() const { return transactionLevel_; }
    // A transaction begun and not yet ended that the library rolled back by itself after a
    // failing statement: every statement is refused (XACT_E_ABORTED) until the caller
    // commits or rolls back.
    bool TransactionLost() const;

    // What the authorizer was asked, one line each.
    const std::vector<std::string>& Log() const { return log_; }
    void ClearLog() { log_.clear(); }

    // The result for an SQLite code of this connection's last call.
    HRESULT ResultOf(int code) const;

private:
    Database() = default;
    static int Authorize(void* self, int action, const char* a, const char* b, const char* dbName,
                         const char* trigger);
    [[nodiscard]] HRESULT ExecPlain(const char* sql);

    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    int transactionLevel_ = 0;
    std::vector<std::string> log_;
};

// The statement with the Jet-only "DELETE * FROM" made plain "DELETE FROM".
std::u16string TranslateJet(std::u16string_view sql);
// SQLite's affinity of a declared type.
ColumnType TypeOfDeclaration(const char* declared);

}  // namespace ado
