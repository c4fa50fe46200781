// A host of the library for the cluster scenarios: commands through
// zoltsqlx with host variables built as a host runtime lays them out, the
// text of zoltsqlm, and the cluster's control script for what happens to
// the servers meanwhile (a node killed, stopped, isolated, promoted).
//
// The stage (scripts/stage-clusters.sh) starts the clusters and sets:
//   ZOLTSQL_CLUSTER_CTL    the folder of the control scripts (galera.sh,
//                          postgres.sh, spider.sh), each run with bash
//   ZOLTSQL_CLUSTER_SUDO   what runs them as root (sudo), unless empty
//   ZOLTSQL_GALERA_PORTS, ZOLTSQL_PG_PORTS, ZOLTSQL_SPIDER_PORTS
//                          the SQL ports of each cluster's servers, comma
//                          separated (PostgreSQL: primary, standby, pgpool)
// A suite whose cluster is not up is skipped.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tools/hostvar_build.h"
#include "zoltsql.h"

namespace clusters {

inline std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

// The ports of a cluster's servers from its variable; empty when unset.
inline std::vector<std::string> ports(const char* variable) {
  std::vector<std::string> found;
  std::string all = env(variable), one;
  for (char c : all + ",") {
    if (c != ',') {
      one += c;
    } else if (!one.empty()) {
      found.push_back(one);
      one.clear();
    }
  }
  return found;
}

// Runs the control script `script` with its arguments (as root: through
// ZOLTSQL_CLUSTER_SUDO when it is set); its exit status.
inline int control(const std::string& script, const std::string& arguments) {
  const std::string command =
      env("ZOLTSQL_CLUSTER_SUDO") + " bash " + env("ZOLTSQL_CLUSTER_CTL") + "/" + script + " " + arguments;
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// What one command gave: its result, what zoltsqlm said afterwards, and the
// values of the output variables (empty for none, "<null>" for a NULL).
struct outcome {
  int result;
  std::string says;
  std::vector<std::string> values;
};

class host {
 public:
  // zoltsqlx on the command with the texts as input variables (markers
  // :1, :2, ...) and `columns` character output variables.
  int run(const std::string& command, const std::vector<std::string>& inputs = {}, int columns = 0) {
    hv::bytes text = hv::large_char(command, unsigned(command.size()));
    std::vector<hv::bytes> in, out;
    for (const std::string& s : inputs) in.push_back(hv::large_char(s, unsigned(s.size())));
    for (int i = 0; i < columns; ++i) out.push_back(hv::large_char("", 1000));
    std::vector<unsigned char*> in_list, out_list;
    for (hv::bytes& b : in) in_list.push_back(b.data());
    for (hv::bytes& b : out) out_list.push_back(b.data());
    in_list.push_back(nullptr);
    out_list.push_back(nullptr);
    const int r = zoltsqlx(text.data(), in_list.data(), out_list.data());
    values.clear();
    for (hv::bytes& b : out) values.push_back(hv::read_large_char(b.data()).value_or("<null>"));
    return r;
  }
  // The command, then zoltsqlm.
  outcome attempt(const std::string& command, const std::vector<std::string>& inputs = {}, int columns = 0) {
    const int r = run(command, inputs, columns);
    return outcome{r, message(), values};
  }
  static std::string message() { return zoltsqlm(0); }

  // CONNECT STRING= with the connection string as input variable 1, so that
  // a host:port in it is no marker.
  int connect(const std::string& connection_string) { return run("CONNECT STRING=:1", {connection_string}); }

  // FETCH NEXT on the cursor until it gives neither 0 nor 1: the first
  // column of each row; last holds the result and message that ended it.
  std::vector<std::string> rows(const std::string& cursor, int columns = 1, size_t most = 1000000) {
    std::vector<std::string> got;
    for (;;) {
      const int r = run("FETCH NEXT USING " + cursor, {}, columns);
      if (r != 0 && r != 1) {
        last = outcome{r, message(), {}};
        return got;
      }
      std::string row;
      for (size_t i = 0; i < values.size(); ++i) row += (i ? "|" : "") + values[i];
      got.push_back(row);
      if (got.size() >= most) {
        last = outcome{r, "", values};
        return got;
      }
    }
  }

  // The single value a query gives, "<error: ...>" when it fails.
  std::string value(const std::string& query) {
    if (run(query + " USING ONE") != 0) return "<error: " + message() + ">";
    const int r = run("FETCH USING ONE", {}, 1);
    const std::string v = r == 0 || r == 1 ? values.at(0) : "<fetch " + std::to_string(r) + ": " + message() + ">";
    run("CLOSE ONE");
    return v;
  }

  ~host() { zoltsqlc(); }

  std::vector<std::string> values;
  outcome last{};
};

// Waits up to `seconds` for test() to hold, polling every 100 ms.
template <class Test>
bool within(double seconds, Test test) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (test()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// True when text begins with prefix.
inline bool starts(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
inline bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

}  // namespace clusters
