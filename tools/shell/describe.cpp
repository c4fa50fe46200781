// \dt and \d NAME: the tables of the data source and the columns of one,
// asked through the library like any other query, on a cursor of the
// shell's own.  PostgreSQL and MariaDB answer from information_schema,
// SQLite from sqlite_schema and pragma_table_info.  Which one the
// connection reaches is asked once per connection, by two statements that
// change nothing and that only one of them takes; neither leaves a cursor
// claimed.
// On MariaDB the session's sql_mode is asked on the shell's cursor then,
// and again after a statement that may change it.
#include <cstdio>
#include <string>
#include <vector>

#include "describe.h"
#include "pattern.h"
#include "session.h"
#include "zoltsql.h"
#include "render.h"
#include "table.h"

namespace shell {
namespace {

constexpr const char* listing_cursor = "zoltsql_listing";
constexpr unsigned listing_capacity = 255;
constexpr unsigned mode_capacity = 4096;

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
// taken, so that none is left for the user's \zoltsqlm.  A statement that
// returns rows runs on the shell's cursor, closed at once, so that it
// leaves no cursor of the user's open or claimed.
bool runs(const std::string& statement, bool returns_rows = false) {
  std::vector<unsigned char*> none{nullptr};
  hv::bytes command = hv::large_char(returns_rows ? statement + " USING " + listing_cursor : statement);
  int result = call_zoltsqlx(command.data(), none.data(), none.data());
  if (result < 0) zoltsqlm(0);
  if (returns_rows) {
    hv::bytes close = hv::large_char(std::string("CLOSE ") + listing_cursor);
    call_zoltsqlx(close.data(), none.data(), none.data());
  }
  return result >= 0;
}

}  // namespace

const std::string& source_kind(session& s) {
  if (s.source_kind.empty()) {
    // PostgreSQL is asked first: a failing statement would spoil the rest
    // of its transaction, and only there does this one succeed.  MariaDB
    // and SQLite go on after a failure.
    s.no_backslash_escapes = s.ansi_quotes = false;
    s.sql_mode_known = true;
    if (runs("DO $$BEGIN END$$")) {
      s.source_kind = "postgresql";
    } else if (runs("SHOW VARIABLES LIKE 'version'", true)) {
      s.source_kind = "mariadb";
      learn_sql_mode(s);
    } else {
      s.source_kind = "sqlite";
    }
  }
  return s.source_kind;
}

void learn_sql_mode(session& s) {
  s.no_backslash_escapes = s.ansi_quotes = false;
  // Long enough for every mode the server knows at once.
  hv::bytes value = hv::large_char("", mode_capacity, 0);
  std::vector<unsigned char*> none{nullptr}, outputs{value.data(), nullptr};
  hv::bytes select = hv::large_char(std::string("SELECT @@sql_mode USING ") + listing_cursor);
  hv::bytes fetch = hv::large_char(std::string("FETCH NEXT USING ") + listing_cursor);
  hv::bytes close = hv::large_char(std::string("CLOSE ") + listing_cursor);
  int r = call_zoltsqlx(select.data(), none.data(), none.data());
  if (r >= 0) r = call_zoltsqlx(fetch.data(), none.data(), outputs.data());
  if (r != ZOLTSQL_SUCCESS) {
    // The message is the shell's to show: none is left for \zoltsqlm.  Said
    // once, when the mode becomes unknown; it is asked again after each
    // statement until it is read.
    const std::string message = r == ZOLTSQL_NO_DATA ? std::string() : zoltsqlm(0);
    if (s.sql_mode_known)
      print_warning("could not read the session's sql_mode (" + std::to_string(r) +
                    (message.empty() ? "" : ": " + message) +
                    "): statements are read by the server's default mode, a backslash escaping the next "
                    "character, until it can be read");
    s.sql_mode_known = false;
  } else {
    s.sql_mode_known = true;
    const std::optional<std::string> mode = hv::read_large_char(value.data());
    s.no_backslash_escapes = mode && sql_mode_holds(mode->c_str(), "NO_BACKSLASH_ESCAPES");
    s.ansi_quotes = mode && sql_mode_holds(mode->c_str(), "ANSI_QUOTES");
  }
  call_zoltsqlx(close.data(), none.data(), none.data());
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

// The query of \dv, \di or \df, and the headers of its columns.
std::string objects_query(session& s, object_list what, std::vector<std::string>& labels) {
  const std::string& kind = source_kind(s);
  bool pg = kind == "postgresql", maria = kind == "mariadb";
  switch (what) {
    case object_list::tables:
      labels = {"Name"};
      return tables_query(s);
    case object_list::views:
      labels = {"Name"};
      if (pg)
        return "SELECT table_name FROM information_schema.views WHERE table_schema = ANY (current_schemas(false)) "
               "ORDER BY table_name";
      if (maria)
        return "SELECT table_name FROM information_schema.views WHERE table_schema = DATABASE() ORDER BY table_name";
      return "SELECT name FROM sqlite_schema WHERE type = 'view' ORDER BY name";
    case object_list::indexes:
      labels = {"Name", "Table"};
      if (pg)
        return "SELECT i.relname, t.relname FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class t "
               "ON t.oid = x.indrelid JOIN pg_namespace n ON n.oid = t.relnamespace WHERE n.nspname = ANY "
               "(current_schemas(false)) ORDER BY i.relname";
      if (maria)
        return "SELECT DISTINCT index_name, table_name FROM information_schema.statistics WHERE table_schema = "
               "DATABASE() ORDER BY table_name, index_name";
      return "SELECT name, tbl_name FROM sqlite_schema WHERE type = 'index' ORDER BY name";
    case object_list::functions:
      labels = {"Name", "Arguments", "Kind"};
      if (pg)
        return "SELECT p.proname, pg_get_function_identity_arguments(p.oid), CASE p.prokind WHEN 'p' THEN "
               "'procedure' WHEN 'a' THEN 'aggregate' WHEN 'w' THEN 'window' ELSE 'function' END FROM pg_proc p "
               "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = ANY (current_schemas(false)) "
               "ORDER BY p.proname";
      if (maria)
        // The parameters in order, each with its mode for a procedure (a
        // function's have none) and its type; position 0 is a function's
        // return value.
        return "SELECT r.routine_name, COALESCE((SELECT GROUP_CONCAT(CONCAT_WS(' ', CASE r.routine_type "
               "WHEN 'PROCEDURE' THEN p.parameter_mode END, p.parameter_name, p.dtd_identifier) ORDER BY "
               "p.ordinal_position SEPARATOR ', ') FROM information_schema.parameters p WHERE p.specific_schema = "
               "r.routine_schema AND p.specific_name = r.specific_name AND p.ordinal_position > 0), ''), "
               "LOWER(r.routine_type) FROM information_schema.routines r WHERE r.routine_schema = DATABASE() "
               "ORDER BY r.routine_name";
      return "";
  }
  return "";
}

// A name as the data source reads one: an optional schema before a "."
// outside quotes, each part quoted ("...", `...`, [...] on SQLite and
// MariaDB's backquotes, a doubled quote inside standing for one) or not.
// PostgreSQL reads the name itself (to_regclass), with its own folding.
struct object_name {
  std::string schema, name;
  bool has_schema = false;
};

bool split_name(std::string_view text, object_name& out) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '"' || c == '`' || c == '[') {
      char close = c == '[' ? ']' : c;
      ++i;
      while (true) {
        if (i >= text.size()) return false;
        if (text[i] == close) {
          if (close != ']' && i + 1 < text.size() && text[i + 1] == close) {
            parts.back() += close;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        parts.back() += text[i++];
      }
    } else if (c == '.') {
      parts.emplace_back();
      ++i;
    } else {
      parts.back() += c;
      ++i;
    }
  }
  if (parts.size() > 2 || parts.back().empty()) return false;
  out.has_schema = parts.size() == 2;
  if (out.has_schema) out.schema = parts[0];
  out.name = parts.back();
  return true;
}

// An SQLite schema name as a quoted identifier.
std::string identifier(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

struct description_queries {
  std::string columns, indexes, constraints, definition;
  std::vector<std::string> labels;
};

description_queries describe_queries(session& s, std::string_view table, const object_name& n, bool more) {
  const std::string& kind = source_kind(s);
  description_queries q;
  q.labels = {"Column", "Type", "Nullable", "Default"};
  if (more) q.labels.push_back("Description");
  if (kind == "postgresql") {
    std::string oid = "to_regclass(" + literal(table) + ")";
    q.columns =
        "SELECT a.attname, replace(replace(format_type(a.atttypid, a.atttypmod), 'character varying', 'varchar'), "
        "'character(', 'char('), CASE WHEN a.attnotnull THEN 'not null' ELSE '' END, pg_get_expr(d.adbin, "
        "d.adrelid)" +
        std::string(more ? ", col_description(a.attrelid, a.attnum)" : "") +
        " FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum WHERE "
        "a.attrelid = " +
        oid + " AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum";
    q.indexes =
        "SELECT i.relname, CASE WHEN x.indisprimary THEN 'PRIMARY KEY, ' WHEN x.indisunique THEN 'UNIQUE, ' ELSE '' "
        "END || substring(pg_get_indexdef(x.indexrelid) from ' USING (.*)$') FROM pg_index x JOIN pg_class i ON "
        "i.oid = x.indexrelid WHERE x.indrelid = " +
        oid + " ORDER BY x.indisprimary DESC, i.relname";
    q.constraints = "SELECT conname, pg_get_constraintdef(oid), contype FROM pg_constraint WHERE conrelid = " + oid +
                    " AND contype IN ('c', 'f') ORDER BY contype, conname";
    return q;
  }
  if (kind == "mariadb") {
    std::string schema = n.has_schema ? literal(n.schema) : "DATABASE()";
    std::string where = " table_schema = " + schema + " AND table_name = " + literal(n.name);
    q.columns =
        "SELECT column_name, column_type, CASE WHEN is_nullable = 'NO' THEN 'not null' ELSE '' END, "
        "NULLIF(column_default, 'NULL')" +
        std::string(more ? ", column_comment" : "") + " FROM information_schema.columns WHERE" + where +
        " ORDER BY ordinal_position";
    q.indexes =
        "SELECT index_name, CONCAT(CASE WHEN index_name = 'PRIMARY' THEN 'PRIMARY KEY, ' WHEN MIN(non_unique) = 0 "
        "THEN 'UNIQUE, ' ELSE '' END, LOWER(MIN(index_type)), ' (', GROUP_CONCAT(column_name ORDER BY seq_in_index "
        "SEPARATOR ', '), ')') FROM information_schema.statistics WHERE" +
        where + " GROUP BY index_name ORDER BY index_name = 'PRIMARY' DESC, index_name";
    q.constraints =
        "SELECT constraint_name, CONCAT('CHECK (', check_clause, ')'), 'c' FROM information_schema.check_constraints "
        "WHERE constraint_schema = " +
        schema + " AND table_name = " + literal(n.name) +
        " UNION ALL SELECT constraint_name, CONCAT('FOREIGN KEY (', GROUP_CONCAT(column_name ORDER BY "
        "ordinal_position SEPARATOR ', '), ') REFERENCES ', MIN(referenced_table_name), '(', "
        "GROUP_CONCAT(referenced_column_name ORDER BY ordinal_position SEPARATOR ', '), ')'), 'f' FROM "
        "information_schema.key_column_usage WHERE" +
        where + " AND referenced_table_name IS NOT NULL GROUP BY constraint_name ORDER BY 3, 1";
    return q;
  }
  std::string args = literal(n.name) + (n.has_schema ? ", " + literal(n.schema) : "");
  q.columns = "SELECT name, type, CASE WHEN \"notnull\" = 0 THEN '' ELSE 'not null' END, dflt_value" +
              std::string(more ? ", NULL" : "") + " FROM pragma_table_info(" + args + ") ORDER BY cid";
  std::string index_args = "il.name" + std::string(n.has_schema ? ", " + literal(n.schema) : "");
  // An INTEGER PRIMARY KEY is the rowid, with no index of its own.
  q.indexes = "SELECT NULL, 'PRIMARY KEY (' || group_concat(name, ', ') || ')' FROM pragma_table_info(" + args +
              ") WHERE pk > 0 HAVING count(*) > 0 AND NOT EXISTS (SELECT 1 FROM pragma_index_list(" + args +
              ") WHERE origin = 'pk') UNION ALL SELECT * FROM (SELECT il.name, CASE WHEN il.origin = 'pk' THEN "
              "'PRIMARY KEY ' WHEN il.\"unique\" THEN 'UNIQUE ' ELSE '' END || '(' || (SELECT group_concat(ii.name, "
              "', ') FROM pragma_index_info(" +
              index_args + ") ii) || ')' FROM pragma_index_list(" + args +
              ") il ORDER BY il.origin = 'pk' DESC, il.name)";
  q.constraints =
      "SELECT NULL, 'FOREIGN KEY (' || group_concat(\"from\", ', ') || ') REFERENCES ' || \"table\" || "
      "coalesce('(' || group_concat(\"to\", ', ') || ')', ''), 'f' FROM pragma_foreign_key_list(" +
      args + ") GROUP BY id ORDER BY id";
  if (more)
    q.definition = "SELECT sql FROM " + std::string(n.has_schema ? identifier(n.schema) + "." : "") +
                   "sqlite_schema WHERE name = " + literal(n.name) + " COLLATE NOCASE";
  return q;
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
  // An empty text arrives as no value: neither shows anything, as in psql.
  view.null_text = "";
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

// The sections under a \d table, as psql writes them: a title line, then
// one line per index or constraint, its name quoted.
void footer(const char* title, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::FILE* out = results_file();
  std::fprintf(out, "%s\n", title);
  for (const std::string& line : lines) std::fprintf(out, "    %s\n", line.c_str());
  std::fflush(out);
}

}  // namespace

const char* source_name(const std::string& kind) {
  if (kind == "postgresql") return "PostgreSQL";
  if (kind == "mariadb") return "MariaDB";
  return "SQLite";
}

line_result list_objects(session& s, object_list what, const name_pattern* pattern) {
  std::vector<std::string> labels;
  std::string query = objects_query(s, what, labels);
  if (query.empty()) {
    print_note(s, std::string(source_name(source_kind(s))) + " keeps no functions in the database.");
    return line_result::ok;
  }
  listing l = read_listing(query, labels);
  if (l.result < 0) return failed_listing(s, l);
  if (pattern != nullptr)
    std::erase_if(l.rows, [pattern](const auto& row) { return !row[0] || !pattern_matches(*pattern, *row[0]); });
  show(s, l);
  return line_result::ok;
}

line_result describe_table(session& s, std::string_view table, bool more) {
  object_name n;
  if (!split_name(table, n)) {
    print_error("\\d: " + std::string(table) + " is no name: NAME or SCHEMA.NAME, each part quoted or not");
    return line_result::failed;
  }
  description_queries q = describe_queries(s, table, n, more);
  listing l = read_listing(q.columns, q.labels);
  if (l.result < 0) return failed_listing(s, l);
  if (l.rows.empty()) {
    print_error("\\d: no table named " + std::string(table));
    return line_result::failed;
  }
  show(s, l);
  // The sections under the table are for people: aligned and unaligned.
  if (!table_format(s.format)) return line_result::ok;
  auto lines = [](const listing& x, char type) {
    std::vector<std::string> out;
    for (const auto& r : x.rows) {
      if (type != 0 && (r.size() < 3 || !r[2] || (*r[2])[0] != type)) continue;
      std::string line = r[0] ? "\"" + *r[0] + "\" " : "";
      out.push_back(line + (r[1] ? *r[1] : ""));
    }
    return out;
  };
  listing indexes = read_listing(q.indexes, {"Name", "Definition"});
  if (indexes.result < 0) return failed_listing(s, indexes);
  footer("Indexes:", lines(indexes, 0));
  listing constraints = read_listing(q.constraints, {"Name", "Definition", "Type"});
  if (constraints.result < 0) return failed_listing(s, constraints);
  footer("Check constraints:", lines(constraints, 'c'));
  footer("Foreign-key constraints:", lines(constraints, 'f'));
  if (!q.definition.empty()) {
    listing definition = read_listing(q.definition, {"Definition"});
    if (definition.result < 0) return failed_listing(s, definition);
    std::vector<std::string> text;
    for (const auto& r : definition.rows)
      if (r[0]) text.push_back(*r[0]);
    footer("Definition:", text);
  }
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
