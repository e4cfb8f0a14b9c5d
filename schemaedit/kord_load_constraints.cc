// The catalog load of unique, primary-key, check and referential constraints.
#include <cstdlib>
#include <cstring>
#include <string>

#include "schemaedit/kord_catalog.h"
#include "schemaedit/kord_load_internal.h"
#include "schemaedit/kord_model.h"
#include "sqltool/sqltool.h"

namespace {

// Each reader walks an outer cursor over the table's constraints and runs further queries for
// every row before passing the complete constraint to the model. Keys and references get their
// column numbers from the parts of an index, while checks put their text together from numbered
// lines. The inner cursors are reused, so they must be closed before the next open. SQL errors
// leave through fail, and refusals by the model through end with -1.
const char* const kConstraints =
    "select constrname, idxname from quorvane.sysconstraints where tabid = ? and constrtype = ?";
const char* const kPartsStandard =
    "select part1, part2, part3, part4, part5, part6, part7, part8 \tfrom "
    "quorvane.sysindexes where idxname = ? and tabid = ?;";
const char* const kPartsFull =
    "select part1, part2, part3, part4, part5, part6, part7, part8, \tpart9, part10, part11, "
    "part12, part13, part14, part15, part16 from \tquorvane.sysindexes where idxname = ? and "
    "tabid = ?;";
const char* const kChecks =
    "select constrname, constrid from quorvane.sysconstraints where tabid = ? and constrtype = "
    "'C'";
const char* const kCheckLineCount =
    "select count(*) from quorvane.syschecks where constrid = ? and type = 'T';";
const char* const kCheckLines =
    "select seqno, checktext from quorvane.syschecks where constrid = ? and type = 'T' order by "
    "seqno;";
const char* const kReferences =
    "select idxname, constrname, primary, ptabid, delrule from quorvane.sysconstraints c, "
    "quorvane.sysreferences r where c.tabid = ? and c.constrtype = 'R' and c.constrid = "
    "r.constrid;";
const char* const kConstraintIndex =
    " select idxname from quorvane . sysconstraints where constrid = ?";
const char* const kTableName = " select tabname from quorvane . systables where tabid = ?";
const char* const kColumnName =
    " select colname from quorvane . syscolumns where tabid = ? and colno = ?";

// The select list has 16 parts or 8, and fetch_parts asks for kord_part_count() of them, so the
// two must agree.
const char* parts_text() { return kord_full_server ? kPartsFull : kPartsStandard; }

// The column numbers of an index (all 0 without its row): 0 or the failure.
int fetch_parts(kord_reader& r, const char* cursor, char* index, int32_t tabid, int16_t* parts) {
  int32_t t = tabid;
  // The size of the caller's buffer is not known here, so the length bound is that of the text
  // with its NUL.
  sqli_value in[2] = {kord_host_string(index, std::strlen(index) + 1), kord_host_long(&t)};
  int rc = r.open(cursor, 2, in);
  if (rc < 0) return rc;
  sqli_value out[16];
  // All 16 parts are cleared even though the standard query returns 8, so the unused tail reads as
  // zero, which ends a column list.
  for (int32_t i = 0; i < 16; ++i) {
    parts[i] = 0;
    out[i] = kord_host_short(&parts[i]);
  }
  rc = r.fetch(cursor, static_cast<int16_t>(kord_part_count()), out);
  if (rc == SQLI_NOTFOUND) rc = 0;
  return rc;
}

}  // namespace

int32_t kord_load_keys(int32_t tabid, const char* kind) {
  kord_reader r;
  int32_t t = tabid;
  // The host value needs a writable buffer, so the letter is copied out of the const argument.
  char letter[2] = {kind[0], '\0'};
  sqli_value in[2] = {kord_host_long(&t), kord_host_string(letter, sizeof letter)};
  int rc = r.start("c1", "c1c", kConstraints, 2, in);
  if (rc >= 0) rc = r.prepare("c2", parts_text());
  if (rc >= 0) rc = r.declare("c2c", "c2");
  if (rc < 0) return r.fail(rc, false);
  char name[19] = "", index[19] = "";
  sqli_value out[2] = {kord_host_string(name, sizeof name), kord_host_string(index, sizeof index)};
  rc = r.fetch("c1c", 2, out);
  // Runs while the last fetch of c1c found a constraint. Not found ends the loop without being an
  // error, and only negative codes are reported after it.
  while (rc == 0) {
    int16_t parts[16];
    rc = fetch_parts(r, "c2c", index, tabid, parts);
    if (rc < 0) return r.fail(rc, false);
    if (kord_key_load(kord_catalog_name(name).c_str(), parts) != 0) return r.end(-1);
    rc = r.fetch("c1c", 2, out);
    if (rc < 0) break;
    // Closing lets the next pass open c2c for another index. A good close leaves rc alone, so a
    // not-found from the fetch above still ends the loop.
    if (r.close("c2c") < 0) rc = *sqli_thread_sqlcode();
  }
  if (rc < 0) return r.fail(rc, false);
  return r.end(0);
}

int32_t kord_load_checks(int32_t tabid) {
  kord_reader r;
  int32_t t = tabid, constrid = 0;
  // by_constraint refers to constrid, which each fetch from cur1 fills. Opening cur2 and cur3
  // after that fetch selects the lines of the current constraint with no new binding.
  sqli_value by_table = kord_host_long(&t), by_constraint = kord_host_long(&constrid);
  int rc = r.start("stmt1", "cur1", kChecks, 1, &by_table);
  if (rc >= 0) rc = r.prepare("stmt2", kCheckLineCount);
  if (rc >= 0) rc = r.declare("cur2", "stmt2");
  if (rc >= 0) rc = r.prepare("stmt3", kCheckLines);
  if (rc >= 0) rc = r.declare("cur3", "stmt3");
  if (rc < 0) return r.fail(rc, false);
  for (;;) {
    char name[19] = "";
    sqli_value out[2] = {kord_host_string(name, sizeof name), kord_host_long(&constrid)};
    rc = r.fetch("cur1", 2, out);
    if (rc == SQLI_NOTFOUND) break;
    int32_t lines = 0;
    sqli_value count = kord_host_long(&lines);
    // Each step runs only if the one before succeeded, so one test at the end covers the outer
    // fetch as well.
    if (rc >= 0) rc = r.open("cur2", 1, &by_constraint);
    if (rc >= 0) rc = r.fetch("cur2", 1, &count);
    if (rc >= 0) rc = r.open("cur3", 1, &by_constraint);
    if (rc < 0) return r.fail(rc, false);
    // Full lines keep their blanks: only the last one is padded.
    std::string text;
    // The count only sizes the string in advance: 3 lines reserve 96 bytes. The loop below still
    // reads until no row is left.
    text.reserve(32 * static_cast<size_t>(lines > 0 ? lines : 0));
    size_t last_line = 0;
    for (;;) {
      int16_t seqno = 0;
      char line[33] = "";
      sqli_value row[2] = {kord_host_short(&seqno), kord_host_string(line, sizeof line)};
      rc = r.fetch("cur3", 2, row);
      if (rc == SQLI_NOTFOUND) break;
      if (rc < 0) return r.fail(rc, false);
      // Marks where the newest line starts, which is as far back as the trimming may go. With a
      // full line of 32 bytes and then "x > 0" padded with blanks, the text ends at 37 bytes; a
      // last line of blanks alone would stop at 32.
      last_line = text.size();
      text += line;
    }
    while (text.size() > last_line && text.back() == ' ') text.pop_back();
    // Both cursors are opened again for the next constraint.
    if (r.close("cur2") < 0 || r.close("cur3") < 0) return r.fail(*sqli_thread_sqlcode(), false);
    // The extra byte is zeroed by the allocation and ends the string, since the copy below brings
    // no NUL. The pointer is then handed to kord_check_load and not freed here.
    auto* owned = static_cast<char*>(kord_calloc(text.size() + 1, 1));
    if (!owned) {
      show_error(KORD_NO_MEMORY);
      return r.end(-1);
    }
    std::memcpy(owned, text.data(), text.size());
    if (kord_check_load(kord_catalog_name(name).c_str(), owned) != 0) return r.end(-1);
  }
  return r.end(0);
}

int32_t kord_load_references(int32_t tabid) {
  kord_reader r;
  int32_t t = tabid;
  sqli_value in = kord_host_long(&t);
  int rc = r.start("r1", "r1c", kReferences, 1, &in);
  if (rc < 0) return r.fail(rc, false);
  for (;;) {
    char index[19] = "", name[19] = "", rule[2] = "";
    int32_t primary = 0, ptabid = 0;
    sqli_value out[5] = {kord_host_string(index, sizeof index),
                         kord_host_string(name, sizeof name), kord_host_long(&primary),
                         kord_host_long(&ptabid), kord_host_string(rule, sizeof rule)};
    rc = r.fetch("r1c", 5, out);
    if (rc == SQLI_NOTFOUND) break;
    if (rc < 0) return r.fail(rc, false);
    char ref_index[19] = "", ref_table[19] = "";
    sqli_value key = kord_host_long(&primary), table = kord_host_long(&ptabid);
    sqli_value ref_index_out = kord_host_string(ref_index, sizeof ref_index);
    // primary is the number of the referenced constraint. Its index name is fetched first, because
    // the referenced columns are known only as parts of that index.
    rc = kord_catalog.execute_into(kConstraintIndex, 1, &key, 1, &ref_index_out);
    if (rc >= 0) rc = r.prepare("r2", parts_text());
    if (rc >= 0) rc = r.declare("r2c", "r2");
    int16_t parts[16], ref_parts[16];
    if (rc >= 0) rc = fetch_parts(r, "r2c", index, tabid, parts);
    if (rc >= 0 && r.close("r2c") < 0) rc = *sqli_thread_sqlcode();
    // The same cursor now reads the other side, the referenced index in table ptabid, which is why
    // it was closed just before.
    if (rc >= 0) rc = fetch_parts(r, "r2c", ref_index, ptabid, ref_parts);
    if (rc >= 0 && r.close("r2c") < 0) rc = *sqli_thread_sqlcode();
    sqli_value ref_table_out = kord_host_string(ref_table, sizeof ref_table);
    if (rc >= 0) rc = kord_catalog.execute_into(kTableName, 1, &table, 1, &ref_table_out);
    if (rc < 0) return r.fail(rc, false);
    // Sixteen slots of 19 bytes, with name i starting at 19 * i. Slots that get no name stay all
    // zero.
    char columns[16 * 19] = {};
    // Stops at the first zero part: parts 2, -5, 0 fetch the names of columns 2 and 5.
    for (int32_t i = 0; i < kord_part_count() && ref_parts[i] != 0; ++i) {
      int32_t colno = std::abs(ref_parts[i]);
      sqli_value ask[2] = {kord_host_long(&ptabid), kord_host_long(&colno)};
      sqli_value column = kord_host_string(columns + 19 * i, 19);
      rc = kord_catalog.execute_into(kColumnName, 2, ask, 1, &column);
      if (rc < 0) return r.fail(rc, false);
      std::string trimmed = kord_trimmed(columns + 19 * i);
      // The slot is wiped before the trimmed name goes back, so no padding blanks remain behind it
      // and a NUL follows it.
      std::memset(columns + 19 * i, 0, 19);
      std::memcpy(columns + 19 * i, trimmed.data(), trimmed.size());
    }
    if (kord_reference_load(kord_catalog_name(name).c_str(), parts,
                            kord_trimmed(ref_table).c_str(), columns, rule[0]) != 0)
      return r.end(-1);
  }
  return r.end(0);
}
