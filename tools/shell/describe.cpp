// \dt and \d NAME: the tables of the data source and the columns of one,
// asked through the library like any other query, on a cursor of the
// shell's own.  PostgreSQL and MariaDB answer from information_schema,
// SQLite from sqlite_schema and pragma_table_info.  Which one the
// connection reaches is asked once per connection, by two statements that
// change nothing and that only one of them takes; neither claims a cursor.
#include <cstdio>
#include <string>
#include <vector>

#include "describe.h"
#include "session.h"
#include "zoltsql.h"
#include "render.h"
#include "table.h"

namespace shell {
namespace {

constexpr const char* listing_cursor = "zoltsql_listing";
constexpr unsigned listing_capacity = 255;

struct listing {
  std::vector<std::string> labels;
  std::vector<std::vector<std::optional<std::string>>> rows;
  int result = ZOLTSQL_SUCCESS;
  std::string message;
};

// Runs a query on the shell's cursor and reads every row into character
// variables, one per label.  The cursor is closed afterwards.
listing read_listing(const std::string& query, const std::vector<std::string>& labels) {
  listing out;
  out.labels = labels;
  std::vector<unsigned char*> none{nullptr};
  hv::bytes command = hv::large_char(query + " USING " + listing_cursor);
  out.result = call_zoltsqlx(command.data(), none.data(), none.data());
  if (out.result < 0) {
    out.message = zoltsqlm(0);
    return out;
  }
  std::vector<hv::bytes> values(labels.size());
  std::vector<unsigned char*> outputs;
  for (auto& v : values) {
    v = hv::small_char_null(listing_capacity);
    outputs.push_back(v.data());
  }
  outputs.push_back(nullptr);
  hv::bytes fetch = hv::large_char(std::string("FETCH NEXT USING ") + listing_cursor);
  while (true) {
    int r = call_zoltsqlx(fetch.data(), none.data(), outputs.data());
    if (r != ZOLTSQL_SUCCESS && r != ZOLTSQL_SUCCESS_WITH_INFO) {
      if (r < 0) {
        out.result = r;
        out.message = zoltsqlm(0);
      }
      break;
    }
    std::vector<std::optional<std::string>> row;
    for (auto& v : values) row.push_back(hv::read_small_char(v.data()));
    out.rows.push_back(std::move(row));
  }
  hv::bytes close = hv::large_char(std::string("CLOSE ") + listing_cursor);
  call_zoltsqlx(close.data(), none.data(), none.data());
  return out;
}

// A text as an SQL string literal.
std::string literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// True when the data source runs the statement; its failure message is
// taken, so that none is left for the user's \zoltsqlm.
bool runs(const char* statement) {
  std::vector<unsigned char*> none{nullptr};
  hv::bytes command = hv::large_char(statement);
  int result = call_zoltsqlx(command.data(), none.data(), none.data());
  if (result < 0) zoltsqlm(0);
  return result >= 0;
}

}  // namespace

const std::string& source_kind(session& s) {
  if (s.source_kind.empty()) {
    // PostgreSQL is asked first: a failing statement would spoil the rest
    // of its transaction, and only there does this one succeed.  MariaDB
    // and SQLite go on after a failure.
    if (runs("DO $$BEGIN END$$"))
      s.source_kind = "postgresql";
    else if (runs("SHOW VARIABLES LIKE 'version'"))
      s.source_kind = "mariadb";
    else
      s.source_kind = "sqlite";
  }
  return s.source_kind;
}

namespace {


std::string tables_query(session& s) {
  const std::string& kind = source_kind(s);
  if (kind == "postgresql")
    return "SELECT table_name FROM information_schema.tables WHERE table_schema = ANY (current_schemas(false)) "
           "AND table_type = 'BASE TABLE' ORDER BY table_name";
  if (kind == "mariadb")
    return "SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE() "
           "AND table_type = 'BASE TABLE' ORDER BY table_name";
  return "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY name";
}

std::string columns_query(session& s, std::string_view table) {
  const std::string& kind = source_kind(s);
  if (kind == "postgresql")
    return "SELECT column_name, data_type, is_nullable FROM information_schema.columns WHERE table_schema = ANY "
           "(current_schemas(false)) AND table_name = " +
           literal(table) + " ORDER BY ordinal_position";
  if (kind == "mariadb")
    return "SELECT column_name, column_type, is_nullable FROM information_schema.columns WHERE table_schema = "
           "DATABASE() AND table_name = " +
           literal(table) + " ORDER BY ordinal_position";
  return "SELECT name, type, CASE WHEN \"notnull\" = 0 THEN 'YES' ELSE 'NO' END FROM pragma_table_info(" +
         literal(table) + ") ORDER BY cid";
}

// Shows a listing as a table of the session's format, its labels as headers.
void show(const session& s, const listing& l) {
  session view = s;
  view.outputs.clear();
  layout text;
  text.k = kind::small_char;
  text.capacity = listing_capacity;
  for (const auto& label : l.labels) {
    view.outputs.push_back(build_output(text));
    view.outputs.back().label = label;
  }
  view.default_outputs = false;
  view.column_names.clear();
  view.pager = false;
  row_stream table(view);
  for (const auto& r : l.rows) {
    std::vector<cell> row;
    for (const auto& v : r) row.push_back(cell{true, v});
    table.add(std::move(row));
  }
  table.finish();
}

line_result failed_listing(const session& s, const listing& l) {
  print_result(s, l.result, l.message.c_str());
  return line_result::failed;
}

}  // namespace

line_result list_tables(session& s) {
  listing l = read_listing(tables_query(s), {"Name"});
  if (l.result < 0) return failed_listing(s, l);
  show(s, l);
  return line_result::ok;
}

line_result describe_table(session& s, std::string_view table) {
  if (!unset_markers(session{}, table).empty()) {
    print_error("\\d: a name with a colon followed by digits would change in the library's hands");
    return line_result::failed;
  }
  listing l = read_listing(columns_query(s, table), {"Column", "Type", "Nullable"});
  if (l.result < 0) return failed_listing(s, l);
  if (l.rows.empty()) {
    print_error("\\d: no table named " + std::string(table));
    return line_result::failed;
  }
  show(s, l);
  return line_result::ok;
}

const std::vector<std::string>& table_names(session& s) {
  if (!s.table_names_read) {
    s.table_names_read = true;
    s.table_names.clear();
    listing l = read_listing(tables_query(s), {"Name"});
    for (const auto& r : l.rows)
      if (r[0]) s.table_names.push_back(*r[0]);
  }
  return s.table_names;
}

}  // namespace shell
