// Expressions of the dialect, typed as they are translated: columns by the
// catalog, literals by their form, operators and functions by their
// operands. DECIMAL and MONEY go through the decimal functions; DATE is a
// day number; placeholders take the type of what they meet.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "server/forms_decimal.h"
#include "server/forms_time.h"
#include "server/sql_translate.h"
#include "values/values.h"

namespace {

// Groups the column types by how they are computed with. Translation decides by these classes; the
// exact type and length are consulted for scale, qualifier and MONEY.
enum type_class { C_NULL, C_INT, C_FLOAT, C_DEC, C_CHAR, C_DATE, C_DT, C_IV, C_BLOB };

// The mask removes the bits above the type code. SQLT_NULL, the type of NULL and of a placeholder
// not yet typed, falls to C_NULL with the codes not listed.
type_class class_of(int16_t type) {
  switch (type & SQLT_TYPE_MASK) {
    case SQLT_SMALLINT:
    case SQLT_INTEGER:
    case SQLT_SERIAL:
      return C_INT;
    case SQLT_FLOAT:
    case SQLT_SMALLFLOAT:
      return C_FLOAT;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
      return C_DEC;
    case SQLT_CHAR:
    case SQLT_NCHAR:
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
      return C_CHAR;
    case SQLT_DATE:
      return C_DATE;
    case SQLT_DATETIME:
      return C_DT;
    case SQLT_INTERVAL:
      return C_IV;
    case SQLT_BYTE:
    case SQLT_TEXT:
      return C_BLOB;
    default:
      return C_NULL;
  }
}

int16_t base_type(int16_t type) { return static_cast<int16_t>(type & SQLT_TYPE_MASK); }

// Writes bytes as an SQLite blob literal: 0A FF becomes X'0AFF'. The loop variable is unsigned so
// that the shift of a byte from 80 up stays within the 16 digits.
std::string hex_blob(const std::string& bytes) {
  static const char* kHex = "0123456789ABCDEF";
  std::string s = "X'";
  for (unsigned char c : bytes) {
    s += kHex[c >> 4];
    s += kHex[c & 15];
  }
  return s + "'";
}

// Sets only the SQL, type and length. Marks such as param, literal, raw, name and boolean keep
// their defaults, so callers set them after the call.
qvs_expr make(std::string sql, int16_t type, int16_t length) {
  qvs_expr x;
  x.sql = std::move(sql);
  x.type = type;
  x.length = length;
  return x;
}

// Two punctuation tokens written together ("<=", "||").
bool pair_is(qvs_tr* t, char a, char b) {
  const qvs_token* k = qvs_tr_peek(t);
  const qvs_token* n = qvs_tr_peek(t, 1);
  return k != nullptr && n != nullptr && k->kind == QVS_TK_PUNCT && n->kind == QVS_TK_PUNCT &&
         k->text[0] == a && n->text[0] == b && n->offset == k->offset + 1;
}

bool punct_is(qvs_tr* t, char c) {
  const qvs_token* k = qvs_tr_peek(t);
  return k != nullptr && k->kind == QVS_TK_PUNCT && k->text[0] == c;
}

// The precision word of a decimal literal's digits.
int16_t literal_precision(const std::string& digits) {
  int p = 0, s = 0;
  bool point = false;
  bool lead = true;
  for (char c : digits) {
    if (c == '.') {
      point = true;
      continue;
    }
    if (lead && c == '0' && !point) continue;
    lead = false;
    ++p;
    if (point) ++s;
  }
  if (p == 0) p = 1;
  if (p > 32) p = 32;
  if (s > p) s = p;
  return static_cast<int16_t>((p << 8) | s);
}

// Picks the type by the literal's form: an exponent makes a FLOAT, a whole number in range an
// INTEGER, the rest a DECIMAL blob. The sign is applied here so that raw and the range test see
// the signed number.
bool number_literal(qvs_tr* t, const qvs_token& k, bool negative, qvs_expr* x) {
  std::string digits = k.text;
  if (digits.find_first_of("eE") != std::string::npos) {
    // A number with an exponent is a FLOAT.
    double v = std::strtod(digits.c_str(), nullptr);
    if (negative) v = -v;
    qvs_sql_value f;
    f.kind = SQLITE_FLOAT;
    f.real = v;
    *x = make(qvs_sql_literal(f), SQLT_FLOAT, 8);
    x->literal = true;
    x->raw = (negative ? "-" : "") + digits;
    return true;
  }
  // Ten digits at most keep atoll clear of overflow. The range is symmetric, so 2147483648 and
  // -2147483648 both go on to DECIMAL.
  if (digits.find('.') == std::string::npos && digits.size() <= 10) {
    long long v = std::atoll(digits.c_str());
    if (negative) v = -v;
    if (v >= -2147483647LL && v <= 2147483647LL) {
      *x = make(std::to_string(v), SQLT_INTEGER, 4);
      x->literal = true;
      x->raw = std::to_string(v);
      return true;
    }
  }
  decimal_value d;
  std::string text = (negative ? "-" : "") + digits;
  int status = sql_number_to_decimal(text.c_str(), static_cast<int>(text.size()), &d);
  if (status != 0) return qvs_tr_fail(t, qvs_value_error(status), {}, k.offset);
  *x = make(hex_blob(qvs_decimal_blob(d)), SQLT_DECIMAL, literal_precision(digits));
  x->literal = true;
  x->raw = text;
  return true;
}

// The text between a "(" at the current token and its ")", as written;
// the tokens are passed.
bool parenthesised_text(qvs_tr* t, std::string* out) {
  int32_t open = qvs_tr_offset(t);
  if (!qvs_tr_expect(t, "(")) return false;
  int depth = 1;
  for (;;) {
    const qvs_token* k = qvs_tr_peek(t);
    if (k == nullptr) return qvs_tr_syntax(t);
    if (k->kind == QVS_TK_PUNCT && k->text == "(") ++depth;
    // Offsets count from 1, so the offset of "(" is also the zero-based index of the character
    // after it. For "(ab)" at the start, open is 1 and the closing offset 4, giving substr(1, 2),
    // which is "ab".
    if (k->kind == QVS_TK_PUNCT && k->text == ")" && --depth == 0) {
      *out = t->text.substr(static_cast<std::size_t>(open),
                            static_cast<std::size_t>(k->offset - open - 1));
      ++t->pos;
      return true;
    }
    ++t->pos;
  }
}

// DATETIME (text) q TO q and INTERVAL (text) q TO q.
bool time_literal(qvs_tr* t, int16_t type, qvs_expr* x) {
  int32_t at = qvs_tr_offset(t);
  ++t->pos;
  std::string text;
  if (!parenthesised_text(t, &text)) return false;
  int16_t q = 0;
  if (!qvs_tr_qualifier(t, type, &q)) return false;
  decimal_value d;
  int status = type == SQLT_DATETIME ? datetime_parse(text.c_str(), &d, q)
                                     : interval_parse(text.c_str(), &d, q);
  if (status != 0) return qvs_tr_fail(t, qvs_value_error(status), {}, at);
  *x = make(hex_blob(qvs_decimal_blob(d)), type, q);
  x->literal = true;
  return true;
}

// A text literal met by a typed expression becomes a literal of its type,
// converted now; other literals are left as they are.
bool coerce_literal(qvs_tr* t, qvs_expr* lit, const qvs_expr& other, int32_t at) {
  if (!lit->text_literal) return true;
  type_class c = class_of(other.type);
  // For the remaining classes (CHAR, BLOB, NULL) the literal stays text.
  if (c != C_DATE && c != C_DT && c != C_IV && c != C_DEC && c != C_INT && c != C_FLOAT)
    return true;
  value_record r{};
  r.type = SQLT_CHAR;
  // The record borrows the bytes of lit->raw, so raw must not change before value_convert has run.
  r.v.chars.bytes = reinterpret_cast<const unsigned char*>(lit->raw.data());
  r.v.chars.count = static_cast<int32_t>(lit->raw.size());
  qvs_engine_column col;
  col.type = base_type(other.type);
  col.length = other.length;
  // Converts to the full INTEGER even when the other side is a SMALLINT, so comparing a SMALLINT
  // column with '40000' does not fail on the column's narrower range.
  if (c == C_INT) col.type = SQLT_INTEGER, col.length = 4;
  // 0x20FF is precision 32 with the scale byte 0xFF, which this code uses for no fixed scale, so
  // the literal is not cut to the other side's decimal places.
  if (c == C_DEC) col.type = SQLT_DECIMAL, col.length = 0x20FF;
  unsigned char form[64];
  int status = value_convert(&r, form, col.type, static_cast<uint16_t>(col.length), sizeof form);
  if (status != 0) return qvs_tr_fail(t, qvs_value_error(status), {}, at);
  qvs_sql_value v;
  if (!qvs_form_to_sql(col, form, sizeof form, &v, t->f)) {
    // The conversion is given t->f, not t, so the translator has to be marked as failed here.
    t->failed = true;
    return false;
  }
  lit->sql = qvs_sql_literal(v);
  lit->type = col.type;
  lit->length = col.length;
  // Clearing the flag makes the conversion happen once; a later call returns at the first line.
  lit->text_literal = false;
  return true;
}

// DECIMAL is passed as it stands, and so is C_NULL, which covers NULL and untyped placeholders.
// The other classes are wrapped in qv_dec.
std::string as_decimal(const qvs_expr& x) {
  type_class c = class_of(x.type);
  if (c == C_DEC || c == C_NULL) return x.sql;
  return "qv_dec(" + x.sql + ")";
}

// Declared ahead because function arguments and parenthesised expressions start again at the
// lowest precedence, while expr_or is built on the functions that parse them.
bool expr_or(qvs_tr* t, qvs_expr* x);

// Function calls: name ( arguments ).
bool function_call(qvs_tr* t, const std::string& name, int32_t at, qvs_expr* x) {
  ++t->pos;  // (
  if (name == "count") {
    if (qvs_tr_accept(t, "*")) {
      if (!qvs_tr_expect(t, ")")) return false;
      *x = make("count(*)", SQLT_INTEGER, 4);
      // Aggregates get names in parentheses. create_view treats a name that begins so as no name.
      x->name = "(count(*))";
      return true;
    }
    bool distinct = qvs_tr_accept(t, "distinct") || qvs_tr_accept(t, "unique");
    qvs_expr a;
    if (!expr_or(t, &a) || !qvs_tr_expect(t, ")")) return false;
    *x = make(std::string("count(") + (distinct ? "DISTINCT " : "") + a.sql + ")", SQLT_INTEGER,
              4);
    x->name = "(count)";
    return true;
  }
  if (name == "sum" || name == "avg" || name == "min" || name == "max") {
    bool distinct = qvs_tr_accept(t, "distinct") || qvs_tr_accept(t, "unique");
    qvs_tr_accept(t, "all");
    qvs_expr a;
    if (!expr_or(t, &a) || !qvs_tr_expect(t, ")")) return false;
    std::string d = distinct ? "DISTINCT " : "";
    type_class c = class_of(a.type);
    if (name == "min" || name == "max") {
      *x = make(name + "(" + d + a.sql + ")", a.type, a.length);
      x->type = static_cast<int16_t>(x->type & ~0x100);
      x->name = "(" + name + ")";
      return true;
    }
    // FLOAT uses SQLite's own aggregate; the other classes go through qv_sum and qv_avg, with an
    // INTERVAL refused.
    if (c == C_FLOAT) {
      *x = make(name + "(" + d + a.sql + ")", SQLT_FLOAT, 8);
      x->name = "(" + name + ")";
      return true;
    }
    if (c == C_IV) return qvs_tr_fail(t, QVS_E_SYNTAX, {}, at);
    // SUM keeps the argument's scale and widens the precision to 32: DECIMAL(8,2), length 0x0802,
    // gives 0x2002. An integer counts as scale 0, and an argument without fixed scale keeps 0xFF.
    int scale = c == C_DEC ? (a.length & 0xFF) : 0;
    int16_t type = base_type(a.type) == SQLT_MONEY ? SQLT_MONEY : SQLT_DECIMAL;
    if (name == "sum")
      *x = make("qv_sum(" + d + a.sql + ")", type,
                static_cast<int16_t>((32 << 8) | (scale == 0xFF ? 0xFF : scale)));
    else
      // The quotient keeps all its digits; the client shows it in its own places.
      *x = make("qv_avg(" + d + a.sql + ")", type, 0x20FF);
    x->name = "(" + name + ")";
    return true;
  }
  if (name == "extend") {
    qvs_expr a;
    if (!expr_or(t, &a)) return false;
    int16_t q = DTQ_YEAR_TO_FRACTION3;
    if (qvs_tr_accept(t, ",") && !qvs_tr_qualifier(t, SQLT_DATETIME, &q)) return false;
    if (!qvs_tr_expect(t, ")")) return false;
    type_class c = class_of(a.type);
    // Takes a DATE or a DATETIME; text or an untyped placeholder fails. In the call below the
    // source qualifier is the argument's length, or 0 for a DATE, which has none.
    if (c != C_DATE && c != C_DT) return qvs_tr_fail(t, QVS_E_DT_CONVERSION, {}, at);
    *x = make("qv_extend(" + a.sql + ", " + std::to_string(c == C_DATE ? 0 : a.length) + ", " +
                  std::to_string(q) + ")",
              SQLT_DATETIME, q);
    return true;
  }
  std::vector<qvs_expr> args;
  if (!qvs_tr_is(t, ")")) {
    do {
      qvs_expr a;
      if (!expr_or(t, &a)) return false;
      args.push_back(std::move(a));
    } while (qvs_tr_accept(t, ","));
  }
  if (!qvs_tr_expect(t, ")")) return false;
  // A known name with the wrong number of arguments matches no branch and ends at the syntax error
  // at the bottom.
  auto want = [&](std::size_t lo, std::size_t hi) {
    return args.size() >= lo && args.size() <= hi;
  };
  if ((name == "length" || name == "char_length") && want(1, 1)) {
    *x = make("length(rtrim(" + args[0].sql + "))", SQLT_INTEGER, 4);
    return true;
  }
  if ((name == "upper" || name == "lower" || name == "trim") && want(1, 1)) {
    *x = make(name + "(" + args[0].sql + ")", base_type(args[0].type), args[0].length);
    if (class_of(x->type) != C_CHAR) x->type = SQLT_CHAR;
    return true;
  }
  if ((name == "round" || name == "trunc") && want(1, 2)) {
    int places = 0;
    std::string sql = "qv_" + name + "(" + as_decimal(args[0]);
    if (args.size() == 2) {
      // Reads the places from the literal's text to fix the result's scale, so round(x, 2) has
      // length 0x2002. An argument that is no number literal has no such text and gives 0, as does
      // a negative one; the SQL still receives the argument itself.
      places = std::atoi(args[1].raw.c_str());
      sql += ", " + args[1].sql;
    }
    if (places < 0) places = 0;
    *x = make(sql + ")", SQLT_DECIMAL, static_cast<int16_t>((32 << 8) | (places & 0xFF)));
    return true;
  }
  // The position in the table is the part code handed to qv_date_part: day 0, month 1, year 2,
  // weekday 3. Reordering the names would change the results.
  static const char* const kParts[] = {"day", "month", "year", "weekday"};
  for (int part = 0; part < 4; ++part)
    if (name == kParts[part] && want(1, 1)) {
      // A date or an untyped value is passed straight on; other classes are first converted to a
      // date by qv_to.
      std::string day = class_of(args[0].type) == C_DATE || class_of(args[0].type) == C_NULL
                            ? args[0].sql
                            : "qv_to(" + args[0].sql + ", 7, 4)";
      *x = make("qv_date_part(" + day + ", " + std::to_string(part) + ")", SQLT_SMALLINT, 2);
      return true;
    }
  if (name == "mdy" && want(3, 3)) {
    for (qvs_expr& a : args)
      if (a.param >= 0) qvs_tr_type_param(t, &a, SQLT_SMALLINT, 2);
    *x = make("qv_mdy(" + args[0].sql + ", " + args[1].sql + ", " + args[2].sql + ")", SQLT_DATE,
              4);
    return true;
  }
  if (name == "date" && want(1, 1)) {
    // Typing the placeholder also changes the expression's own type, so the test below finds a
    // DATE and adds no conversion.
    if (args[0].param >= 0) qvs_tr_type_param(t, &args[0], SQLT_DATE, 4);
    *x = make(class_of(args[0].type) == C_DATE ? args[0].sql : "qv_to(" + args[0].sql + ", 7, 4)",
              SQLT_DATE, 4);
    return true;
  }
  if (name == "mod" && want(2, 2)) {
    *x = make("(" + args[0].sql + " % " + args[1].sql + ")", SQLT_INTEGER, 4);
    return true;
  }
  if (name == "abs" && want(1, 1)) {
    // Decimals are blobs, which SQLite's abs cannot handle. Those that compare below X'80' are
    // negated with qv_neg. The argument's text is repeated three times; a placeholder is written
    // with its number, so it stays one parameter.
    if (class_of(args[0].type) == C_DEC) {
      *x = make("(CASE WHEN " + args[0].sql + " < X'80' THEN qv_neg(" + args[0].sql +
                    ") ELSE " + args[0].sql + " END)",
                args[0].type, args[0].length);
    } else {
      *x = make("abs(" + args[0].sql + ")", args[0].type, args[0].length);
    }
    return true;
  }
  return qvs_tr_fail(t, QVS_E_SYNTAX, {}, at);
}

// A column: name, table.name or owner.table.name of a table in scope, the
// last two with a database[@server]: prefix too.
bool column_ref(qvs_tr* t, qvs_expr* x) {
  int32_t at = qvs_tr_offset(t);
  std::string schema;
  // Looks one token ahead: the name is a database prefix when "@" or ":" follows it.
  const bool prefixed = qvs_tr_is_ident(t) && (qvs_tr_is(t, "@", 1) || qvs_tr_is(t, ":", 1));
  if (prefixed && !qvs_tr_database_prefix(t, &schema)) return false;
  std::vector<std::string> parts;
  std::string part;
  if (!qvs_tr_ident(t, &part)) return false;
  parts.push_back(part);
  while (qvs_tr_is(t, ".") && (qvs_tr_is_ident(t, 1) || qvs_tr_is(t, "*", 1))) {
    // In t.* the star belongs to the caller, so the loop stops in front of the dot.
    if (qvs_tr_is(t, "*", 1)) break;
    ++t->pos;
    if (!qvs_tr_ident(t, &part)) return false;
    parts.push_back(part);
  }
  // At most owner.table.column; behind a database prefix there must be at least table.column.
  if (parts.size() > 3 || (prefixed && parts.size() < 2)) return qvs_tr_syntax(t);
  std::string column = parts.back();
  std::string table = parts.size() >= 2 ? parts[parts.size() - 2] : std::string();
  std::string owner = parts.size() == 3 ? parts[0] : std::string();
  // Searches from the innermost scope outwards and stops at the first one with a match. A subquery
  // can thus reach the outer query's columns, and its own columns hide outer ones of the same
  // name.
  for (auto scope = t->scopes.rbegin(); scope != t->scopes.rend(); ++scope) {
    const qvs_scope_table* found = nullptr;
    const qvs_engine_column* col = nullptr;
    for (const qvs_scope_table& st : *scope) {
      // A table in scope is known by its alias, so the written table name is compared with that.
      // Owner and schema are tested only if they were written.
      if (!table.empty() && st.alias != table) continue;
      if (!owner.empty() && st.table.owner != owner) continue;
      if (prefixed && st.table.schema != schema) continue;
      for (const qvs_engine_column& c : st.table.columns) {
        if (c.name != column) continue;
        // A second match in the same scope makes the name ambiguous; equal names in different
        // scopes do not clash.
        if (found != nullptr) return qvs_tr_fail(t, QVS_E_AMBIGUOUS, column, at);
        found = &st;
        col = &c;
      }
    }
    if (found != nullptr) {
      *x = make(qvs_sql_ident(found->alias) + "." + qvs_sql_ident(col->name), col->type,
                col->length);
      x->name = col->name;
      return true;
    }
  }
  return qvs_tr_fail(t, QVS_E_NO_COLUMN, column, at);
}

// Parses one operand. The order of the tests matters: literals and keywords such as TODAY or USER
// come before function calls, and a name that fits none of these is taken as a column.
bool primary(qvs_tr* t, qvs_expr* x) {
  const qvs_token* k = qvs_tr_peek(t);
  if (k == nullptr) return qvs_tr_syntax(t);
  int32_t at = k->offset;
  if (k->kind == QVS_TK_NUMBER) {
    ++t->pos;
    return number_literal(t, *k, false, x);
  }
  // With delimident set, a string in double quotes is an identifier and falls through to the name
  // handling.
  if (k->kind == QVS_TK_STRING && !(k->quote == '"' && t->delimident)) {
    ++t->pos;
    *x = make(qvs_sql_string(k->text), SQLT_CHAR,
              static_cast<int16_t>(std::min<std::size_t>(k->text.size(), 32767)));
    x->literal = true;
    x->text_literal = true;
    x->raw = k->text;
    return true;
  }
  // Appends an untyped input and refers to it by number. The first ? becomes ?1 with param 0: SQL
  // counts from 1, param is the index into inputs. The type is filled in later by what the
  // placeholder meets.
  if (k->kind == QVS_TK_PUNCT && k->text == "?") {
    ++t->pos;
    qvs_engine_column in;
    in.type = SQLT_NULL;
    t->plan->info.inputs.push_back(in);
    int n = static_cast<int>(t->plan->info.inputs.size());
    *x = make("?" + std::to_string(n), SQLT_NULL, 0);
    x->param = n - 1;
    return true;
  }
  if (k->kind == QVS_TK_PUNCT && k->text == "(") {
    // A scalar subquery takes the type and length of its first column.
    if (qvs_tr_is(t, "select", 1)) {
      ++t->pos;
      std::vector<qvs_engine_column> cols;
      std::string sql;
      if (!qvs_tr_select(t, &cols, &sql) || !qvs_tr_expect(t, ")")) return false;
      *x = make("(" + sql + ")", cols.empty() ? int16_t{SQLT_NULL} : cols[0].type,
                cols.empty() ? int16_t{0} : cols[0].length);
      x->type = static_cast<int16_t>(x->type & ~0x100);
      return true;
    }
    ++t->pos;
    // The inner marks are copied along, so (?) can still be typed and ('5') still converted. The
    // name is cleared, since a parenthesised column no longer counts as a plain one.
    qvs_expr inner;
    if (!expr_or(t, &inner) || !qvs_tr_expect(t, ")")) return false;
    *x = inner;
    x->sql = "(" + inner.sql + ")";
    x->name.clear();
    return true;
  }
  if (k->kind != QVS_TK_WORD && !qvs_tr_is_ident(t)) return qvs_tr_syntax(t);
  if (qvs_tr_is(t, "null")) {
    ++t->pos;
    *x = make("NULL", SQLT_NULL, 0);
    x->literal = true;
    return true;
  }
  if (qvs_tr_is(t, "today")) {
    ++t->pos;
    *x = make("qv_today()", SQLT_DATE, 4);
    return true;
  }
  if (qvs_tr_is(t, "user")) {
    // The session's user name is put in as a text constant. It is not marked text_literal, so
    // coerce_literal leaves it as text; the length is at least 1 even for an empty name.
    ++t->pos;
    *x = make(qvs_sql_string(t->e->ctx.user), SQLT_CHAR,
              static_cast<int16_t>(std::max<std::size_t>(t->e->ctx.user.size(), 1)));
    x->literal = true;
    return true;
  }
  if (qvs_tr_is(t, "current")) {
    ++t->pos;
    // Used when no qualifier follows. One is looked for only if the next word is a datetime field.
    int16_t q = DTQ_YEAR_TO_FRACTION3;
    if (qvs_tr_is(t, "year") || qvs_tr_is(t, "month") || qvs_tr_is(t, "day") ||
        qvs_tr_is(t, "hour") || qvs_tr_is(t, "minute") || qvs_tr_is(t, "second") ||
        qvs_tr_is(t, "fraction")) {
      if (!qvs_tr_qualifier(t, SQLT_DATETIME, &q)) return false;
    }
    *x = make("qv_current(" + std::to_string(q) + ")", SQLT_DATETIME, q);
    return true;
  }
  // The parenthesis is required, so a column called datetime or interval can still be referred to.
  if ((qvs_tr_is(t, "datetime") || qvs_tr_is(t, "interval")) && qvs_tr_is(t, "(", 1))
    return time_literal(t, qvs_tr_is(t, "datetime") ? SQLT_DATETIME : SQLT_INTERVAL, x);
  // The token must be a bare word, so a quoted identifier before "(" is not a call. The name is
  // lowered because function_call compares with lower-case names.
  if (qvs_tr_is(t, "(", 1) && k->kind == QVS_TK_WORD) {
    std::string name = k->text;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ++t->pos;
    return function_call(t, name, at, x);
  }
  return column_ref(t, x);
}

bool unary(qvs_tr* t, qvs_expr* x) {
  if (punct_is(t, '-') || punct_is(t, '+')) {
    bool negative = punct_is(t, '-');
    ++t->pos;
    const qvs_token* k = qvs_tr_peek(t);
    // The sign joins the number here, so -5 becomes one literal whose raw text is "-5" instead of
    // a negation around 5.
    if (k != nullptr && k->kind == QVS_TK_NUMBER) {
      ++t->pos;
      return number_literal(t, *k, negative, x);
    }
    // Each further sign recurses, so it takes a nesting level; level.ok turns false when the
    // translator allows no more.
    qvs_tr_level level(t);
    qvs_expr a;
    if (!level.ok || !unary(t, &a)) return false;
    if (!negative) {
      *x = a;
      return true;
    }
    // A decimal is a blob to SQLite, so it is negated by function and not by the minus operator.
    if (class_of(a.type) == C_DEC)
      *x = make("qv_neg(" + a.sql + ")", a.type, a.length);
    else
      *x = make("(-" + a.sql + ")", a.type, a.length);
    return true;
  }
  if (!primary(t, x)) return false;
  if (qvs_tr_accept(t, "units")) {
    static const char* const kUnits[] = {"year", "month", "day", "hour", "minute", "second",
                                         "fraction"};
    int unit = -1;
    // The unit code is twice the list position: year 0, month 2, day 4, and so on to fraction 12.
    for (int i = 0; i < 7; ++i)
      if (qvs_tr_is(t, kUnits[i])) unit = i * 2;
    if (unit < 0) return qvs_tr_syntax(t);
    ++t->pos;
    if (x->param >= 0) qvs_tr_type_param(t, x, SQLT_INTEGER, 4);
    int16_t q = qvs_units_qualifier(unit);
    *x = make("qv_units(" + x->sql + ", " + std::to_string(q) + ")", SQLT_INTERVAL, q);
  }
  return true;
}

// DATETIME and INTERVAL arithmetic.
bool time_arithmetic(qvs_tr* t, char op, const qvs_expr& a, const qvs_expr& b, int32_t at,
                     qvs_expr* x) {
  type_class ca = class_of(a.type), cb = class_of(b.type);
  // For DATETIME and INTERVAL the length field holds the qualifier, which the SQL functions need
  // because the stored value does not show it.
  auto q = [](const qvs_expr& e) { return std::to_string(e.length); };
  if (ca == C_DT && cb == C_IV && (op == '+' || op == '-')) {
    *x = make("qv_dt_add(" + a.sql + ", " + q(a) + ", " + b.sql + ", " + q(b) + ", " +
                  (op == '-' ? "-1" : "1") + ")",
              SQLT_DATETIME, a.length);
    return true;
  }
  // The operands are swapped so that the DATETIME comes first, as qv_dt_add expects; the result
  // keeps the DATETIME's qualifier.
  if (ca == C_IV && cb == C_DT && op == '+') {
    *x = make("qv_dt_add(" + b.sql + ", " + q(b) + ", " + a.sql + ", " + q(a) + ", 1)",
              SQLT_DATETIME, b.length);
    return true;
  }
  if (ca == C_DT && cb == C_DT && op == '-') {
    int16_t r = static_cast<int16_t>(qualifier_result(a.length, b.length));
    *x = make("qv_dt_sub(" + a.sql + ", " + q(a) + ", " + b.sql + ", " + q(b) + ", " +
                  std::to_string(r) + ")",
              SQLT_INTERVAL, r);
    return true;
  }
  if (ca == C_IV && cb == C_IV && (op == '+' || op == '-')) {
    // The right interval is brought to the left one's qualifier first, and the result keeps that
    // qualifier.
    std::string right = a.length == b.length ? b.sql
                                             : "qv_iv_convert(" + b.sql + ", " + q(b) + ", " +
                                                   q(a) + ")";
    *x = make(std::string(op == '+' ? "qv_add(" : "qv_sub(") + a.sql + ", " + right + ")",
              SQLT_INTERVAL, a.length);
    return true;
  }
  // The remaining combinations, such as an INTERVAL times a number, end in a conversion error.
  return qvs_tr_fail(t, QVS_E_DT_CONVERSION, {}, at);
}

// Arithmetic by the operands' classes.
bool arithmetic(qvs_tr* t, char op, qvs_expr a, qvs_expr b, int32_t at, qvs_expr* x) {
  // A placeholder takes the type of a typed partner. Two placeholders teach each other nothing,
  // stay untyped and go to the decimal functions.
  if (a.param >= 0 && b.param < 0) qvs_tr_type_param(t, &a, b.type, b.length);
  if (b.param >= 0 && a.param < 0) qvs_tr_type_param(t, &b, a.type, a.length);
  // Runs after the placeholders are typed and before the classes are read, since converting a
  // literal changes its class.
  if (!coerce_literal(t, &a, b, at) || !coerce_literal(t, &b, a, at)) return false;
  type_class ca = class_of(a.type), cb = class_of(b.type);
  std::string o(1, op);
  if (ca == C_BLOB || cb == C_BLOB) return qvs_tr_fail(t, QVS_E_SYNTAX, {}, at);
  if (ca == C_DT || cb == C_DT || ca == C_IV || cb == C_IV)
    return time_arithmetic(t, op, a, b, at, x);
  // A DATE is a day number, so the difference of two is a count of days.
  if (ca == C_DATE && cb == C_DATE && op == '-') {
    *x = make("(" + a.sql + " - " + b.sql + ")", SQLT_INTEGER, 4);
    return true;
  }
  // Days may stand on either side of a plus, but a date cannot be subtracted from a number.
  if ((ca == C_DATE && (cb == C_INT || cb == C_NULL) && (op == '+' || op == '-')) ||
      (cb == C_DATE && (ca == C_INT || ca == C_NULL) && op == '+')) {
    *x = make("(" + a.sql + " " + o + " " + b.sql + ")", SQLT_DATE, 4);
    return true;
  }
  if ((ca == C_DATE && cb == C_DEC) && (op == '+' || op == '-')) {
    *x = make("(" + a.sql + " " + o + " qv_to(" + b.sql + ", 2, 4))", SQLT_DATE, 4);
    return true;
  }
  // Division is left out because SQLite would cut 7 / 2 to 3; it goes on to qv_div and gives a
  // DECIMAL.
  if (ca == C_INT && cb == C_INT && op != '/') {
    *x = make("(" + a.sql + " " + o + " " + b.sql + ")", SQLT_INTEGER, 4);
    return true;
  }
  if ((ca == C_FLOAT && (cb == C_FLOAT || cb == C_INT || cb == C_NULL)) ||
      (cb == C_FLOAT && (ca == C_INT || ca == C_NULL))) {
    // Multiplying by 1.0 makes the left side real, so the division cannot turn into SQLite's
    // integer division.
    std::string left = op == '/' ? "(1.0 * " + a.sql + ")" : a.sql;
    *x = make("(" + left + " " + o + " " + b.sql + ")", SQLT_FLOAT, 8);
    return true;
  }
  // Exact arithmetic of decimals (integers and number text converted).
  const char* fn = op == '+' ? "qv_add" : op == '-' ? "qv_sub" : op == '*' ? "qv_mul" : "qv_div";
  // Sum and difference keep the larger scale, a product adds them up to 32, and a quotient gets no
  // fixed scale. With scales 2 and 3 that is 3, 5 and 0xFF. One operand without fixed scale makes
  // the result so too.
  int sa = ca == C_DEC ? (a.length & 0xFF) : 0, sb = cb == C_DEC ? (b.length & 0xFF) : 0;
  int scale = 0xFF;
  if (sa != 0xFF && sb != 0xFF) {
    if (op == '+' || op == '-') scale = std::max(sa, sb);
    if (op == '*') scale = std::min(sa + sb, 32);
  }
  // MONEY carries over to sums, differences and products; a quotient is a plain DECIMAL.
  bool money = base_type(a.type) == SQLT_MONEY || base_type(b.type) == SQLT_MONEY;
  *x = make(std::string(fn) + "(" + as_decimal(a) + ", " + as_decimal(b) + ")",
            money && op != '/' ? SQLT_MONEY : SQLT_DECIMAL,
            static_cast<int16_t>((32 << 8) | scale));
  return true;
}

// Operators of equal rank are folded from the left, so 8 / 4 / 2 is (8 / 4) / 2. The errors of a
// step point at its operator.
bool expr_mul(qvs_tr* t, qvs_expr* x) {
  if (!unary(t, x)) return false;
  while (punct_is(t, '*') || punct_is(t, '/')) {
    int32_t at = qvs_tr_offset(t);
    char op = qvs_tr_peek(t)->text[0];
    ++t->pos;
    qvs_expr b;
    if (!unary(t, &b)) return false;
    qvs_expr r;
    if (!arithmetic(t, op, *x, b, at, &r)) return false;
    *x = r;
  }
  return true;
}

bool expr_add(qvs_tr* t, qvs_expr* x) {
  if (!expr_mul(t, x)) return false;
  while (punct_is(t, '+') || punct_is(t, '-')) {
    int32_t at = qvs_tr_offset(t);
    char op = qvs_tr_peek(t)->text[0];
    ++t->pos;
    qvs_expr b;
    if (!expr_mul(t, &b)) return false;
    qvs_expr r;
    if (!arithmetic(t, op, *x, b, at, &r)) return false;
    *x = r;
  }
  return true;
}

bool expr_concat(qvs_tr* t, qvs_expr* x) {
  if (!expr_add(t, x)) return false;
  while (pair_is(t, '|', '|')) {
    t->pos += 2;
    qvs_expr b;
    if (!expr_add(t, &b)) return false;
    if (x->param >= 0) qvs_tr_type_param(t, x, SQLT_CHAR, 0);
    if (b.param >= 0) qvs_tr_type_param(t, &b, SQLT_CHAR, 0);
    // Lengths add up, CHAR(10) || CHAR(5) giving CHAR(15), with a cap at what the 16-bit length
    // can hold. One VARCHAR operand makes the result VARCHAR, capped at 255.
    int length = std::min(32767, x->length + b.length);
    bool var = base_type(x->type) == SQLT_VARCHAR || base_type(b.type) == SQLT_VARCHAR;
    *x = make("(" + x->sql + " || " + b.sql + ")", var ? SQLT_VARCHAR : SQLT_CHAR,
              static_cast<int16_t>(var ? std::min(length, 255) : length));
  }
  return true;
}

// The comparison operator at the current token, or empty.
std::string comparison(qvs_tr* t) {
  if (pair_is(t, '<', '=')) return "<=";
  if (pair_is(t, '>', '=')) return ">=";
  if (pair_is(t, '<', '>') || pair_is(t, '!', '=')) return "<>";
  if (pair_is(t, '=', '=')) return "==";
  if (punct_is(t, '=') || punct_is(t, '<') || punct_is(t, '>')) return qvs_tr_peek(t)->text;
  return {};
}

// Two operands made comparable: placeholders and text literals take the
// other side's type; decimals meet decimals.
bool comparable(qvs_tr* t, qvs_expr* a, qvs_expr* b, int32_t at) {
  if (a->param >= 0 && b->param < 0) qvs_tr_type_param(t, a, b->type, b->length);
  if (b->param >= 0 && a->param < 0) qvs_tr_type_param(t, b, a->type, a->length);
  if (!coerce_literal(t, a, *b, at) || !coerce_literal(t, b, *a, at)) return false;
  type_class ca = class_of(a->type), cb = class_of(b->type);
  // Two DATETIMEs with different qualifiers are both extended to year to fraction(5), so their
  // stored forms line up.
  if (ca == C_DT && cb == C_DT && a->length != b->length) {
    std::string to = std::to_string(DTQ_YEAR_TO_FRACTION5);
    a->sql = "qv_extend(" + a->sql + ", " + std::to_string(a->length) + ", " + to + ")";
    b->sql = "qv_extend(" + b->sql + ", " + std::to_string(b->length) + ", " + to + ")";
  }
  // The DATE side is extended to the DATETIME's own qualifier; 0 marks a source that is a DATE.
  if (ca == C_DATE && cb == C_DT) a->sql = "qv_extend(" + a->sql + ", 0, " + std::to_string(b->length) + ")";
  if (cb == C_DATE && ca == C_DT) b->sql = "qv_extend(" + b->sql + ", 0, " + std::to_string(a->length) + ")";
  if (ca == C_IV && cb == C_IV && a->length != b->length)
    b->sql = "qv_iv_convert(" + b->sql + ", " + std::to_string(b->length) + ", " +
             std::to_string(a->length) + ")";
  // The other side of a decimal is made a decimal too, because SQLite sorts a number and a blob by
  // kind and not by value. NULL and untyped values are left out.
  if (ca == C_DEC && cb != C_DEC && cb != C_NULL) b->sql = as_decimal(*b);
  if (cb == C_DEC && ca != C_DEC && ca != C_NULL) a->sql = as_decimal(*a);
  return true;
}

// CHAR and NCHAR values may carry padding blanks that would spoil a pattern match. VARCHAR keeps
// its trailing blanks.
std::string trimmed(const qvs_expr& x) {
  int16_t b = base_type(x.type);
  return b == SQLT_CHAR || b == SQLT_NCHAR ? "rtrim(" + x.sql + ")" : x.sql;
}

// Parses one operand and then whatever test follows it. With no test the operand is returned
// unchanged and not marked boolean, which is how plain values pass through the same chain as
// conditions.
bool predicate(qvs_tr* t, qvs_expr* x) {
  if (qvs_tr_is(t, "exists") && qvs_tr_is(t, "(", 1)) {
    ++t->pos;
    ++t->pos;
    std::vector<qvs_engine_column> cols;
    std::string sql;
    if (!qvs_tr_select(t, &cols, &sql) || !qvs_tr_expect(t, ")")) return false;
    *x = make("EXISTS (" + sql + ")", SQLT_INTEGER, 4);
    x->boolean = true;
    return true;
  }
  if (!expr_concat(t, x)) return false;
  int32_t at = qvs_tr_offset(t);
  std::string op = comparison(t);
  if (!op.empty()) {
    // Two-character operators are two tokens, so they move the position by two.
    t->pos += op.size() == 2 && op != "==" ? 2 : (op == "==" ? 2 : 1);
    qvs_expr b;
    if (!expr_concat(t, &b) || !comparable(t, x, &b, at)) return false;
    *x = make("(" + x->sql + " " + (op == "==" ? "=" : op) + " " + b.sql + ")", SQLT_INTEGER, 4);
    x->boolean = true;
    return true;
  }
  bool negate = false;
  // NOT is consumed here only if one of these four words follows.
  if (qvs_tr_is(t, "not") && (qvs_tr_is(t, "between", 1) || qvs_tr_is(t, "in", 1) ||
                              qvs_tr_is(t, "like", 1) || qvs_tr_is(t, "matches", 1))) {
    negate = true;
    ++t->pos;
  }
  std::string no = negate ? "NOT " : "";
  if (qvs_tr_accept(t, "between")) {
    qvs_expr lo, hi;
    if (!expr_concat(t, &lo) || !qvs_tr_expect(t, "and") || !expr_concat(t, &hi)) return false;
    // One copy per bound, since comparable rewrites what it is given. The SQL uses the copy
    // matched with the lower bound; the second serves to convert the upper one.
    qvs_expr a = *x, a2 = *x;
    if (!comparable(t, &a, &lo, at) || !comparable(t, &a2, &hi, at)) return false;
    *x = make("(" + a.sql + " " + no + "BETWEEN " + lo.sql + " AND " + hi.sql + ")",
              SQLT_INTEGER, 4);
    x->boolean = true;
    return true;
  }
  if (qvs_tr_accept(t, "in")) {
    if (!qvs_tr_expect(t, "(")) return false;
    // The left side is used as translated here; no conversion is made between it and the
    // subquery's column.
    if (qvs_tr_is(t, "select")) {
      std::vector<qvs_engine_column> cols;
      std::string sql;
      if (!qvs_tr_select(t, &cols, &sql) || !qvs_tr_expect(t, ")")) return false;
      *x = make("(" + x->sql + " " + no + "IN (" + sql + "))", SQLT_INTEGER, 4);
      x->boolean = true;
      return true;
    }
    std::string list;
    qvs_expr a = *x;
    do {
      qvs_expr v;
      if (!expr_concat(t, &v)) return false;
      // A fresh copy for each list value, so that conversions do not pile up on the left operand.
      qvs_expr left = *x;
      if (!comparable(t, &left, &v, at)) return false;
      a = left;
      if (!list.empty()) list += ", ";
      list += v.sql;
    } while (qvs_tr_accept(t, ","));
    if (!qvs_tr_expect(t, ")")) return false;
    *x = make("(" + a.sql + " " + no + "IN (" + list + "))", SQLT_INTEGER, 4);
    x->boolean = true;
    return true;
  }
  bool like = qvs_tr_is(t, "like");
  if (like || qvs_tr_is(t, "matches")) {
    ++t->pos;
    qvs_expr pattern, escape;
    if (!expr_concat(t, &pattern)) return false;
    if (pattern.param >= 0) qvs_tr_type_param(t, &pattern, SQLT_CHAR, 0);
    bool has_escape = false;
    if (qvs_tr_accept(t, "escape")) {
      if (!expr_concat(t, &escape)) return false;
      if (escape.param >= 0) qvs_tr_type_param(t, &escape, SQLT_CHAR, 1);
      has_escape = true;
    }
    if (x->param >= 0) qvs_tr_type_param(t, x, SQLT_CHAR, 0);
    std::string sql;
    // LIKE is SQLite's own operator, while MATCHES is the function qv_matches, so its NOT goes in
    // front of the call. The optional escape becomes the ESCAPE clause in one and a third argument
    // in the other.
    if (like)
      sql = "(" + trimmed(*x) + " " + no + "LIKE " + trimmed(pattern) +
            (has_escape ? " ESCAPE " + escape.sql : std::string()) + ")";
    else
      sql = "(" + no + "qv_matches(" + trimmed(*x) + ", " + trimmed(pattern) +
            (has_escape ? ", " + escape.sql : std::string()) + "))";
    *x = make(sql, SQLT_INTEGER, 4);
    x->boolean = true;
    return true;
  }
  if (qvs_tr_accept(t, "is")) {
    bool is_not = qvs_tr_accept(t, "not");
    if (!qvs_tr_expect(t, "null")) return false;
    *x = make("(" + x->sql + (is_not ? " IS NOT NULL)" : " IS NULL)"), SQLT_INTEGER, 4);
    x->boolean = true;
    return true;
  }
  return true;
}

bool expr_not(qvs_tr* t, qvs_expr* x) {
  if (qvs_tr_accept(t, "not")) {
    // NOT NOT ... recurses without passing expr_or, so it takes its own nesting level.
    qvs_tr_level level(t);
    qvs_expr a;
    if (!level.ok || !expr_not(t, &a)) return false;
    *x = make("(NOT " + a.sql + ")", SQLT_INTEGER, 4);
    x->boolean = true;
    return true;
  }
  return predicate(t, x);
}

// Binds tighter than OR, being called from expr_or. The added parentheses keep this grouping in
// the SQL whatever is built around it.
bool expr_and(qvs_tr* t, qvs_expr* x) {
  if (!expr_not(t, x)) return false;
  while (qvs_tr_accept(t, "and")) {
    qvs_expr b;
    if (!expr_not(t, &b)) return false;
    *x = make("(" + x->sql + " AND " + b.sql + ")", SQLT_INTEGER, 4);
    x->boolean = true;
  }
  return true;
}

// The lowest precedence and the way back in for parentheses and function arguments, so the level
// taken here limits how deeply expressions nest. A long chain of ORs is a loop and takes no
// further levels.
bool expr_or(qvs_tr* t, qvs_expr* x) {
  qvs_tr_level level(t);
  if (!level.ok || !expr_and(t, x)) return false;
  while (qvs_tr_accept(t, "or")) {
    qvs_expr b;
    if (!expr_and(t, &b)) return false;
    *x = make("(" + x->sql + " OR " + b.sql + ")", SQLT_INTEGER, 4);
    x->boolean = true;
  }
  return true;
}

}  // namespace

// Values and conditions share one grammar, so a comparison may stand where a value is expected and
// the reverse.
bool qvs_tr_expr(qvs_tr* t, qvs_expr* x) { return expr_or(t, x); }
bool qvs_tr_condition(qvs_tr* t, qvs_expr* x) { return expr_or(t, x); }

// Does nothing for an expression that is no placeholder. Otherwise it writes the type both to the
// input's description and to the expression; a later call replaces what an earlier one set.
void qvs_tr_type_param(qvs_tr* t, qvs_expr* x, int16_t type, int16_t length) {
  if (x->param < 0) return;
  qvs_engine_column& in = t->plan->info.inputs[static_cast<std::size_t>(x->param)];
  in.type = static_cast<int16_t>(type & SQLT_TYPE_MASK);
  in.length = length;
  // A SERIAL column's placeholder is described as a plain INTEGER.
  if (in.type == SQLT_SERIAL) in.type = SQLT_INTEGER;
  x->type = in.type;
  x->length = length;
}

std::string qvs_tr_to_column(qvs_tr* t, const qvs_expr& x, const qvs_engine_column& column) {
  if (x.param >= 0) {
    // The expression is const, so a copy takes the type; what matters is the update of the plan's
    // input.
    qvs_expr p = x;
    qvs_tr_type_param(t, &p, column.type, column.length);
    // The name of the column a placeholder feeds (the description of an INSERT).
    t->plan->info.inputs[static_cast<std::size_t>(x.param)].name = column.name;
    // No qv_to around a placeholder: the bind converts to the type just recorded.
    return x.sql;
  }
  // A bare NULL needs no conversion and is kept as written.
  if (x.sql == "NULL") return x.sql;
  int16_t b = base_type(column.type);
  std::string to = "qv_to(" + x.sql + ", " + std::to_string(b) + ", " + std::to_string(column.length);
  // Into text, a value whose SQLite form hides its type says what it is.
  type_class from = class_of(x.type);
  // Dates are stored as numbers, the other three as blobs, so qv_to could not tell from the value
  // what to print. For a text column the source type and length are added as two more arguments.
  bool hidden = from == C_DATE || from == C_DT || from == C_IV || from == C_DEC;
  if (hidden && class_of(column.type) == C_CHAR)
    to += ", " + std::to_string(base_type(x.type)) + ", " + std::to_string(x.length);
  return to + ")";
}

// Writes a value as SQL text that SQLite reads back with the same storage class; kinds not listed
// become NULL.
std::string qvs_sql_literal(const qvs_sql_value& v) {
  switch (v.kind) {
    case SQLITE_INTEGER:
      return std::to_string(v.integer);
    case SQLITE_FLOAT: {
      char buf[40];
      // Seventeen significant digits are enough for a double to read back exactly.
      std::snprintf(buf, sizeof buf, "%.17g", v.real);
      std::string s = buf;
      // A whole number prints without a point, so 3 becomes "3.0" to stay a real. The n in the set
      // leaves inf and nan without the suffix.
      if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
      return s;
    }
    case SQLITE_TEXT:
      return qvs_sql_string(v.bytes);
    case SQLITE_BLOB:
      return hex_blob(v.bytes);
    default:
      return "NULL";
  }
}
