/*
 * Wraps one SQLite connection so that the data-access objects can run row statements on a database
 * file and collect the results in a compact table. Open restricts what the connection may do and
 * installs Authorize, which allows row reads and writes only on the listed tables, allows only the
 * listed functions, and logs every decision it makes. Prepare rewrites the DELETE * FROM form,
 * refuses any statement that is not a SELECT, INSERT, UPDATE or DELETE, and refuses any text that
 * follows the statement. Bind maps VARIANTs to parameters, and Run steps the statement into a
 * ResultSet. The transaction level kept here lets the code detect a rollback the library made by
 * itself and report it as XACT_E_ABORTED until the caller ends the transaction.
 */
#include "Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "ado/ado.h"
#include "win/text.h"

namespace ado {

namespace {

// The tables of the image database: the only ones whose rows a statement may touch.
constexpr const char* kTables[] = {
    "tblReport", "tblReportParLabel", "tblReportPar", "tblIR",          "tblIRParLabel",  "tblIRPar",
    "tblSpot",   "tblLine",           "tblArea",      "tblIso",         "tblQueryDesc",   "tblQueryFilter",
};

// The functions a stored condition may call: plain value functions, no side effects.
constexpr const char* kFunctions[] = {
    "abs",  "avg",   "coalesce", "count", "glob",  "iif",    "ifnull",  "instr",  "length", "like",
    "lower", "ltrim", "max",     "min",   "nullif", "replace", "round", "rtrim", "substr", "substring",
    "sum",  "total", "trim",     "typeof", "upper",
};

// A null name on either side never matches, so is_table and is_function deny an authorizer call
// that gives no name. sqlite3_stricmp folds ASCII case only.
bool equal_nocase(const char* a, const char* b)
{
    if (!a || !b) return false;
    return sqlite3_stricmp(a, b) == 0;
}

bool is_table(const char* name)
{
    return std::any_of(std::begin(kTables), std::end(kTables), [&](const char* t) { return equal_nocase(t, name); });
}

bool is_function(const char* name)
{
    return std::any_of(std::begin(kFunctions), std::end(kFunctions),
                       [&](const char* f) { return equal_nocase(f, name); });
}

// Each action not listed here is logged as SCHEMA, including creating or dropping tables, indexes,
// views and triggers. The word only appears in the log and plays no part in the decision.
const char* action_name(int action)
{
    switch (action) {
    case SQLITE_READ: return "READ";
    case SQLITE_SELECT: return "SELECT";
    case SQLITE_INSERT: return "INSERT";
    case SQLITE_UPDATE: return "UPDATE";
    case SQLITE_DELETE: return "DELETE";
    case SQLITE_TRANSACTION: return "TRANSACTION";
    case SQLITE_FUNCTION: return "FUNCTION";
    case SQLITE_PRAGMA: return "PRAGMA";
    case SQLITE_ATTACH: return "ATTACH";
    case SQLITE_DETACH: return "DETACH";
    case SQLITE_RECURSIVE: return "RECURSIVE";
    case SQLITE_SAVEPOINT: return "SAVEPOINT";
    default: return "SCHEMA";
    }
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

// Matches a keyword at i without regard to ASCII case.
bool keyword_at(std::u16string_view s, size_t i, std::u16string_view word)
{
    // Checks the bound first, so a keyword near the end cannot read past the string. word must be
    // in capitals, because only the text side is upper-cased.
    if (i + word.size() > s.size()) return false;
    for (size_t k = 0; k < word.size(); ++k) {
        char16_t c = s[i + k];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != word[k]) return false;
    }
    return true;
}

// Returns s.size() when only blanks remain, and keyword_at then finds no keyword there.
size_t skip_blanks(std::u16string_view s, size_t i)
{
    while (i < s.size() && is_blank(s[i])) ++i;
    return i;
}

}  // namespace

namespace {

HRESULT to_variant(Value::Kind kind, int64_t integer, double real, const char16_t* text, size_t length, VARIANT* out)
{
    // Initialising first means every early return leaves a valid VARIANT, VT_EMPTY at worst.
    VariantInit(out);
    switch (kind) {
    case Value::Null: out->vt = VT_NULL; return S_OK;
    case Value::Integer:
        // Integers inside the 32-bit range become VT_I4 and larger ones VT_R8. For example,
        // 3000000000 comes back as the double 3e9, which is exact for integers up to 2^53.
        if (integer >= std::numeric_limits<LONG>::min() && integer <= std::numeric_limits<LONG>::max()) {
            out->vt = VT_I4;
            out->lVal = static_cast<LONG>(integer);
        } else {
            out->vt = VT_R8;
            out->dblVal = static_cast<double>(integer);
        }
        return S_OK;
    case Value::Real: out->vt = VT_R8; out->dblVal = real; return S_OK;
    case Value::Text:
        // Text whose byte count would overflow a UINT reports E_OUTOFMEMORY instead of being
        // silently cut short.
        if (length > std::numeric_limits<UINT>::max() / sizeof(char16_t)) return E_OUTOFMEMORY;
        out->bstrVal = SysAllocStringLen(text, static_cast<UINT>(length));
        if (!out->bstrVal) return E_OUTOFMEMORY;
        out->vt = VT_BSTR;
        return S_OK;
    }
    return E_UNEXPECTED;
}

}  // namespace

// Uses the same conversion as a ResultSet cell, so a Value and a cell holding the same data give
// equal VARIANTs.
HRESULT Value::ToVariant(VARIANT* out) const
{
    return to_variant(kind, integer, real, text.data(), text.size(), out);
}

// Appends a row of default cells and returns its index. A column that no Set call fills stays
// NULL, and Run depends on this for NULL and blob values.
size_t ResultSet::AddRow()
{
    cells_.resize(cells_.size() + columns_);
    return rows_++;
}

void ResultSet::SetInteger(size_t column, int64_t v)
{
    Cell& c = last(column);
    c.kind = Value::Integer;
    c.length = 0;
    c.u.integer = v;
}

void ResultSet::SetReal(size_t column, double v)
{
    Cell& c = last(column);
    c.kind = Value::Real;
    c.length = 0;
    c.u.real = v;
}

// All text shares one buffer, and each cell records its offset and length. For example, appending
// "ab" and then "cde" gives offsets 0 and 2 in a buffer of length 5.
void ResultSet::SetText(size_t column, const char16_t* text, size_t length)
{
    // The library holds no value longer than its length limit, far below 32 bits.
    if (length > std::numeric_limits<uint32_t>::max()) throw std::length_error("text too long");
    Cell& c = last(column);
    c.kind = Value::Text;
    c.length = static_cast<uint32_t>(length);
    c.u.offset = text_.size();
    text_.append(text, length);
}

size_t ResultSet::AppendRow(const ResultSet& from, size_t row)
{
    // Rows move only between result sets of the same width. Text is copied into this set's buffer
    // because the other set's offsets do not apply here.
    if (from.columns_ != columns_ || row >= from.rows_) throw std::out_of_range("no such row");
    const size_t index = AddRow();
    for (size_t column = 0; column < columns_; ++column) {
        const Cell& c = from.cell(row, column);
        if (c.kind == Value::Text)
            SetText(column, from.text_.data() + c.u.offset, c.length);
        else
            last(column) = c;
    }
    return index;
}

void ResultSet::Truncate(size_t rows)
{
    // Asking to keep the current number of rows or more does nothing.
    if (rows >= rows_) return;
    size_t textEnd = text_.size();
    // Text is appended in row order, so the smallest offset among the dropped text cells is where
    // the kept rows' text ends. For example, keeping 1 of 2 rows when the dropped row's text
    // starts at 7 resizes the buffer to 7.
    for (size_t i = rows * columns_; i < cells_.size(); ++i)
        if (cells_[i].kind == Value::Text) textEnd = std::min(textEnd, cells_[i].u.offset);
    text_.resize(textEnd);
    cells_.resize(rows * columns_);
    rows_ = rows;
}

// A Null cell, or a cell of any kind not handled in the switch, comes back as VT_NULL.
HRESULT ResultSet::ToVariant(size_t row, size_t column, VARIANT* out) const
{
    const Cell& c = cell(row, column);
    switch (c.kind) {
    case Value::Integer: return to_variant(c.kind, c.u.integer, 0, nullptr, 0, out);
    case Value::Real: return to_variant(c.kind, 0, c.u.real, nullptr, 0, out);
    case Value::Text: return to_variant(c.kind, 0, 0, text_.data() + c.u.offset, c.length, out);
    case Value::Null: break;
    }
    return to_variant(Value::Null, 0, 0, nullptr, 0, out);
}

// Finalizing a null statement does nothing in SQLite, so an empty or moved-from Statement is
// destroyed without effect.
Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::operator=(Statement&& other) noexcept
{
    // Finalizes the statement held before taking over the other one. The other is left empty so
    // its destructor does nothing, and the self-check stops the kept statement from being
    // finalized.
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
    }
    return *this;
}

// Rewrites only a leading DELETE, then blanks, then *, then blanks, then FROM, and keeps
// everything else unchanged. For example, "  delete * from tblSpot" becomes "  delete from
// tblSpot".
std::u16string TranslateJet(std::u16string_view sql)
{
    const size_t del = skip_blanks(sql, 0);
    if (!keyword_at(sql, del, u"DELETE")) return std::u16string(sql);
    size_t i = del + 6;
    const size_t star = skip_blanks(sql, i);
    // At least one blank must separate DELETE from *, so "DELETE*" is returned unchanged.
    if (star == i || star >= sql.size() || sql[star] != u'*') return std::u16string(sql);
    const size_t from = skip_blanks(sql, star + 1);
    if (!keyword_at(sql, from, u"FROM")) return std::u16string(sql);
    std::u16string out(sql.substr(0, del + 6));
    out += u' ';
    out += sql.substr(from);
    return out;
}

// Checks in the order of SQLite's affinity rules. For example, BIGINT is Integer, VARCHAR(20) is
// Text and DOUBLE PRECISION is Real. A null declaration, which an expression column has, and
// anything else such as BLOB or NUMERIC give Other.
ColumnType TypeOfDeclaration(const char* declared)
{
    if (!declared) return ColumnType::Other;
    std::string d(declared);
    for (char& c : d) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (d.find("INT") != std::string::npos) return ColumnType::Integer;
    if (d.find("CHAR") != std::string::npos || d.find("CLOB") != std::string::npos || d.find("TEXT") != std::string::npos)
        return ColumnType::Text;
    if (d.find("REAL") != std::string::npos || d.find("FLOA") != std::string::npos || d.find("DOUB") != std::string::npos)
        return ColumnType::Real;
    return ColumnType::Other;
}

Database::~Database() { Close(); }

HRESULT Database::Open(std::u16string_view path, bool readOnly, std::shared_ptr<Database>* out)
{
    out->reset();
    // An embedded NUL would cut the path short once it is passed as a C string, so such a path is
    // refused.
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return E_FAIL;
    std::string file = win::WideToUtf8(path);
    // The library reads a name beginning "file:" as a URI whose options could create or
    // redirect the file; a plain path never is one.
    if (file.compare(0, 5, "file:") == 0) file = "./" + file;
    std::shared_ptr<Database> d(new Database());
    d->readOnly_ = readOnly;
    // SQLITE_OPEN_CREATE is never passed, so a missing file fails to open instead of being
    // created.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // The library may return a handle even when opening fails, and closing it here frees that
        // handle.
        sqlite3_close_v2(db);
        return E_FAIL;
    }
    d->db_ = db;
    // Every file is outside input: its schema may carry views and triggers meant to run
    // more than rows; none of them may call a function with side effects or write the
    // file's structure, and no other file may be attached.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // An attach limit of 0 refuses every ATTACH. Statement text is limited to 1 MiB and each value
    // to 16 MiB.
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1 << 20);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 24);
    // Waits up to two seconds on a file locked by another connection. If it is still busy, the
    // error falls to the default case of ResultOf, which is E_FAIL.
    sqlite3_busy_timeout(db, 2000);
    // The file is read now, before the authorizer hides the schema, so that a file that
    // is not a database fails to open instead of failing its first statement.
    sqlite3_stmt* probe = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &probe, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(probe);
    sqlite3_finalize(probe);
    // Returning here destroys d, and its destructor closes the handle through Close.
    if (rc != SQLITE_ROW) return E_FAIL;
    // The callback receives the raw Database pointer. Close shuts the handle before the object is
    // destroyed, so the pointer stays valid for every callback.
    sqlite3_set_authorizer(db, &Database::Authorize, d.get());
    *out = std::move(d);
    return S_OK;
}

void Database::Close()
{
    if (!db_) return;
    // Rolls back an open transaction unless the library already did. close_v2 postpones the actual
    // close until every outstanding statement is finalized.
    if (transactionLevel_ > 0 && !TransactionLost()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    transactionLevel_ = 0;
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

int Database::Authorize(void* self, int action, const char* a, const char* b, const char* dbName, const char*)
{
    Database* d = static_cast<Database*>(self);
    bool allow = false;
    // A null database name counts as main. Tables in temp or in any other schema are never
    // readable or writable.
    const bool inMain = !dbName || std::strcmp(dbName, "main") == 0;
    switch (action) {
    // SELECT itself is always allowed, because each column it reads is checked separately as a
    // READ.
    case SQLITE_SELECT: allow = true; break;
    case SQLITE_READ: allow = inMain && is_table(a); break;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    // Writes are refused on a read-only connection before the file itself would refuse them, so
    // the log records them as DENIED.
    case SQLITE_DELETE: allow = !d->readOnly_ && inMain && is_table(a); break;
    // Covers the BEGIN, COMMIT and ROLLBACK that Begin, Commit, Rollback and Close issue.
    case SQLITE_TRANSACTION: allow = true; break;
    case SQLITE_FUNCTION: allow = is_function(b); break;
    default: allow = false; break;
    }
    // A test reads the log; a long session keeps only its latest part.
    if (d->log_.size() >= 4096) d->log_.erase(d->log_.begin(), d->log_.begin() + 2048);
    std::string line = allow ? "" : "DENIED ";
    line += action_name(action);
    if (action == SQLITE_FUNCTION) {
        if (b) line += std::string(" ") + b;
    } else if (a) {
        line += std::string(" ") + a;
        // READ and UPDATE give a column in b and are logged as table.column, for example "READ
        // tblIR.irID". A FUNCTION line shows only the function's name.
        if (b && (action == SQLITE_READ || action == SQLITE_UPDATE)) line += std::string(".") + b;
    }
    d->log_.push_back(std::move(line));
    return allow ? SQLITE_OK : SQLITE_DENY;
}

HRESULT Database::ResultOf(int code) const
{
    // An extended code keeps its primary code in the low byte. For example,
    // SQLITE_CONSTRAINT_UNIQUE (2067) masks to SQLITE_CONSTRAINT (19), and an action denied by
    // Authorize arrives as SQLITE_AUTH.
    switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return S_OK;
    case SQLITE_AUTH:
    case SQLITE_READONLY:
    case SQLITE_PERM: return DB_SEC_E_PERMISSIONDENIED;
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH: return DB_E_INTEGRITYVIOLATION;
    case SQLITE_NOMEM: return E_OUTOFMEMORY;
    case SQLITE_ERROR: return DB_E_ERRORSINCOMMAND;
    case SQLITE_RANGE: return DB_E_PARAMNOTOPTIONAL;
    default: return E_FAIL;
    }
}

HRESULT Database::Prepare(std::u16string_view sql, Statement* out)
{
    *out = Statement();
    if (!db_) return adErrObjectClosed;
    const std::u16string text = TranslateJet(sql);
    // Rows are all a caller reads or writes: a statement of any other kind (a vacuum into
    // another file, an explanation of a plan) never reaches the library.
    const size_t first = skip_blanks(text, 0);
    // The test runs on the translated text. A leading comment hides the keyword, so such text is
    // refused as well.
    const bool rowStatement = keyword_at(text, first, u"SELECT") || keyword_at(text, first, u"INSERT") ||
                              keyword_at(text, first, u"UPDATE") || keyword_at(text, first, u"DELETE");
    if (!rowStatement) return DB_E_ERRORSINCOMMAND;
    // The byte length, twice the character count, must fit the int that prepare16 takes.
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max() / 2)) return DB_E_ERRORSINCOMMAND;
    sqlite3_stmt* stmt = nullptr;
    const void* tail = nullptr;
    const int rc = sqlite3_prepare16_v3(db_, text.data(), static_cast<int>(text.size() * sizeof(char16_t)), 0, &stmt,
                                        &tail);
    // Wraps stmt at once, so every early return below finalizes it.
    Statement s(stmt);
    if (rc != SQLITE_OK) return ResultOf(rc);
    if (!stmt) return DB_E_ERRORSINCOMMAND;  // nothing but blanks or comments
    // One statement per call: whatever follows it must be blank.
    const char16_t* t = static_cast<const char16_t*>(tail);
    const char16_t* end = text.data() + text.size();
    // Anything but blanks after the first statement is refused, including a second statement or a
    // comment after the semicolon.
    for (; t && t < end; ++t) {
        if (!is_blank(*t)) return DB_E_ERRORSINCOMMAND;
    }
    *out = std::move(s);
    return S_OK;
}

HRESULT Database::Bind(const Statement& s, const std::vector<CComVariant>& values)
{
    sqlite3_stmt* st = s.get();
    // The counts must match exactly. For example, two ? markers with one value fail with
    // DB_E_PARAMNOTOPTIONAL before anything is bound.
    if (sqlite3_bind_parameter_count(st) != static_cast<int>(values.size())) return DB_E_PARAMNOTOPTIONAL;
    for (size_t i = 0; i < values.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const VARIANT& v = values[i];
        int rc = SQLITE_OK;
        switch (v.vt) {
        case VT_EMPTY:
        case VT_NULL: rc = sqlite3_bind_null(st, n); break;
        case VT_I2: rc = sqlite3_bind_int64(st, n, v.iVal); break;
        case VT_I4: rc = sqlite3_bind_int64(st, n, v.lVal); break;
        case VT_INT: rc = sqlite3_bind_int64(st, n, v.intVal); break;
        case VT_I8: rc = sqlite3_bind_int64(st, n, v.llVal); break;
        case VT_UI1: rc = sqlite3_bind_int64(st, n, v.bVal); break;
        case VT_UI2: rc = sqlite3_bind_int64(st, n, v.uiVal); break;
        case VT_UI4: rc = sqlite3_bind_int64(st, n, v.ulVal); break;
        // VARIANT_TRUE is stored as -1, not as 1.
        case VT_BOOL: rc = sqlite3_bind_int64(st, n, v.boolVal ? -1 : 0); break;
        case VT_R4: rc = sqlite3_bind_double(st, n, v.fltVal); break;
        case VT_R8:
        // A date is bound as its serial day number.
        case VT_DATE: rc = sqlite3_bind_double(st, n, v.dblVal); break;
        case VT_BSTR:
            // The length comes from SysStringLen, so a null BSTR binds as empty text and embedded
            // NULs are kept. SQLITE_TRANSIENT makes the library take its own copy.
            rc = sqlite3_bind_text16(st, n, v.bstrVal ? v.bstrVal : u"",
                                     static_cast<int>(SysStringLen(v.bstrVal) * sizeof(char16_t)), SQLITE_TRANSIENT);
            break;
        // Any other type, such as a decimal, currency or array, stops here, and the values bound
        // before it stay bound.
        default: return adErrDataConversion;
        }
        if (rc != SQLITE_OK) return ResultOf(rc);
    }
    return S_OK;
}

// Autocommit turning back on while a level is still recorded means the library ended the
// transaction by itself.
bool Database::TransactionLost() const { return db_ && transactionLevel_ > 0 && sqlite3_get_autocommit(db_) != 0; }

HRESULT Database::Run(const Statement& s, ResultSet* rows, long* changes)
{
    if (!db_) return adErrObjectClosed;
    // The library rolls a whole transaction back by itself on some failures (a full disk,
    // an I/O error, a trigger's ROLLBACK). What came before is gone; what would follow
    // would be kept one statement at a time, outside any transaction: nothing runs until
    // the caller ends the transaction.
    if (TransactionLost()) return XACT_E_ABORTED;
    sqlite3_stmt* st = s.get();
    const int columns = sqlite3_column_count(st);
    // A result set of a different width is replaced only while it is empty, so rows of two
    // different shapes never end up mixed.
    if (rows && rows->Columns() != static_cast<size_t>(columns)) {
        if (rows->Rows() != 0) return E_UNEXPECTED;
        *rows = ResultSet(static_cast<size_t>(columns));
    }
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            // Reset rewinds the statement and returns its error code, which ResultOf maps. If that
            // maps to success, E_FAIL is returned instead.
            const HRESULT hr = ResultOf(sqlite3_reset(st));
            return FAILED(hr) ? hr : E_FAIL;
        }
        // With no result set, rows are stepped through and dropped, so a write still runs to
        // completion.
        if (!rows) continue;
        const size_t row = rows->AddRow();
        for (int c = 0; c < columns; ++c) {
            const size_t column = static_cast<size_t>(c);
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: rows->SetInteger(column, sqlite3_column_int64(st, c)); break;
            case SQLITE_FLOAT: rows->SetReal(column, sqlite3_column_double(st, c)); break;
            case SQLITE_TEXT: {
                const void* p = sqlite3_column_text16(st, c);
                const int bytes = sqlite3_column_bytes16(st, c);
                // A null text pointer means the library ran out of memory converting the value.
                // The partly filled row is cut off, so the set keeps only whole rows.
                if (!p) {
                    rows->Truncate(row);
                    sqlite3_reset(st);
                    return E_OUTOFMEMORY;
                }
                // The byte count is halved to get UTF-16 units; for example, 10 bytes are 5
                // characters.
                rows->SetText(column, static_cast<const char16_t*>(p), static_cast<size_t>(bytes) / sizeof(char16_t));
                break;
            }
            default: break;  // NULL as added; a blob is neither text nor a number here
            }
        }
    }
    // A read-only statement reports 0, because sqlite3_changes would still hold the count from the
    // last write.
    if (changes) *changes = sqlite3_stmt_readonly(st) ? 0 : static_cast<long>(sqlite3_changes(db_));
    // Resetting lets the statement run again and ends its hold on the file.
    sqlite3_reset(st);
    return S_OK;
}

std::vector<Column> Database::ColumnsOf(const Statement& s) const
{
    std::vector<Column> columns;
    sqlite3_stmt* st = s.get();
    const int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c) {
        Column col;
        const void* name = sqlite3_column_name16(st, c);
        if (name) col.name = static_cast<const char16_t*>(name);
        col.type = TypeOfDeclaration(sqlite3_column_decltype(st, c));
        // Table and origin names are filled only for a column taken directly from a table. An
        // expression leaves them empty.
        if (const char* table = sqlite3_column_table_name(st, c)) col.table = table;
        if (const char* origin = sqlite3_column_origin_name(st, c)) col.origin = origin;
        columns.push_back(std::move(col));
    }
    return columns;
}

// Returns 0 when closed, the same value SQLite gives before any insert.
int64_t Database::LastInsertRowid() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

HRESULT Database::ExecPlain(const char* sql)
{
    if (!db_) return adErrObjectClosed;
    // Runs fixed internal text without Prepare's checks, though the authorizer still sees every
    // action it takes.
    return ResultOf(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

HRESULT Database::Begin()
{
    // Only one level exists, so a second Begin fails and the first transaction keeps running.
    if (transactionLevel_ > 0) return adErrFeatureNotAvailable;
    const HRESULT hr = ExecPlain("BEGIN");
    if (SUCCEEDED(hr)) transactionLevel_ = 1;
    return hr;
}

HRESULT Database::Commit()
{
    if (transactionLevel_ == 0) return adErrFeatureNotAvailable;
    // The lost transaction is ended here even though the call fails, so the next Begin starts
    // fresh.
    if (TransactionLost()) {
        transactionLevel_ = 0;
        return XACT_E_ABORTED;
    }
    const HRESULT hr = ExecPlain("COMMIT");
    // If COMMIT fails the level stays at 1, so the caller can still roll back.
    if (SUCCEEDED(hr)) transactionLevel_ = 0;
    return hr;
}

HRESULT Database::Rollback()
{
    if (transactionLevel_ == 0) return adErrFeatureNotAvailable;
    // Rolled back already by the library: what the caller asks for is done.
    const HRESULT hr = TransactionLost() ? S_OK : ExecPlain("ROLLBACK");
    // The level resets even if ROLLBACK fails, so the connection is afterwards treated as being
    // outside any transaction.
    transactionLevel_ = 0;
    return hr;
}

}  // namespace ado
