// The limits every layer shares, each written once here: the command and
// the texts cut from it, the CONNECT values, the cursor table.  A limit
// counts characters; a buffer holds the limit and one byte for the
// terminator.
#pragma once

// A command, and every text as long as one: the working copy, a connection
// string, the completed connection string, the line zoltsqlm hands out.
constexpr int command_capacity = 10240;
// A NAME, PASSWORD or SERVER value of CONNECT.
constexpr int connect_value_max = 50;
// The cursors that exist at once, and the length of a cursor's name.
constexpr int max_cursors = 50;
constexpr int cursor_name_max = 19;
